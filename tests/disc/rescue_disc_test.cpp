// A hard-disk backup with a rescue disc on the recorder: the rescue disc carries "!rescue.txt",
// the label "Rescue disk" and the rescue system of "bootcd.txt", and is always read back.
#include <gtest/gtest.h>

#include "tests/disc/disc_test_util.h"
#include "tests/support/machine_logs.h"

namespace {

using jobscript::Job;
using zeltest::ScratchMachine;

// Schedules a backup of D: together with a rescue disc on recorder F:, boots the scratch machine
// with scripted keys and checks what the run left behind. The screen text fixes the order: the
// rescue disc is recorded, finalized and verified before the backup source is prepared. The
// recorded disc is then read for its label, its root entries and the rescue system's text.
TEST(RescueDisc, IsRecordedReadBackAndTheBackupGoesOn) {
  ScratchMachine m(disctest::Description("disc F: kind=CD-R\n"));
  Job job;
  job.logicalDrives = {u"D:\\"};
  job.rescue = 1;
  job.rescueDrive = u"F:\\";
  m.Schedule(job);
  zeltest::RunResult r = m.Boot("Enter Enter Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  const std::string rescue =
      "Preparing to recording rescue disk, please wait...\n"
      "Ready to create rescue disk.\n"
      "Press Esc to skip recording rescue disk or any other key to continue\n"
      "Media type CD-R\n"
      "Recording rescue files to disk 1\n"
      "\nFinalizing disk, please wait...\n\n"
      "Please wait until disk is ejected and loaded back for verification...\n\n";
  EXPECT_NE(screen.find(rescue), std::string::npos) << screen;
  // Searched for apart from the block above, so whatever verification prints between the two is
  // left open.
  const std::string after =
      "Verification completed successfully\nRescue disk creation completed\n"
      "Please, remove disk from the recorder\nPress any key to continue or Esc to exit\n"
      "Preparing backup source, please wait...\n";
  EXPECT_NE(screen.find(after), std::string::npos) << screen;
  EXPECT_NE(screen.find("Backup creation completed successfully."), std::string::npos);
  EXPECT_GT(m.Size('E', "BackupData.001.xbk"), 0u);

  const std::vector<uint8_t> disc = disctest::ReadDisc(m, 1);
  EXPECT_EQ(disctest::VolumeLabel(disc), "Rescue disk");
  const std::vector<disctest::DiscFile> files = disctest::RootFiles(disc);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "!rescue.txt");
  EXPECT_EQ(files[1].name, "RESCUE");
  const std::vector<uint8_t> mark = disctest::FileBytes(disc, files[0]);
  const std::string text = "ZELMORAN System Backup\r\n2024.01.15 09:30:00\r\n";
  // The file fills one 2048-byte sector: 45 characters of text, then 2003 zero bytes.
  ASSERT_EQ(mark.size(), 2048u);
  EXPECT_EQ(std::string(mark.begin(), mark.begin() + text.size()), text);
  EXPECT_EQ(std::count(mark.begin() + text.size(), mark.end(), 0), (long)(2048 - text.size()));
  zeltest::RunResult shown = disctest::Tool({"bsdtar", "xOf", disctest::DiscPath(m, 1), "RESCUE/rescue.txt"});
  EXPECT_EQ(shown.exitStatus, 0) << shown.out;
  EXPECT_EQ(shown.out, "ZELMORAN rescue system\r\n");
  // At least one load event on F: must back the screen's message that the disk is loaded again.
  EXPECT_GE(zeltest::CountEvents(m.Events(), {"recorder", "F: load"}), 1);
}

}  // namespace
