// The whole road with windows: the backup wizard schedules a partition backup, the next start
// runs it, the restore wizard opens the archive it wrote and maps the partition onto another of
// the same size, the start after that restores it, and the target holds the backed-up bytes.
#include <gtest/gtest.h>

#include "tests/frontend/restore_fixture.h"

namespace {

using namespace frontendtest;

// D: and F: are partitions of 2 MiB each with different contents; the backup goes to E:.
const char kRoadMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=8MiB\n"
    "partition 0 start=2048 size=4096 type=0x07 primary active\n"
    "partition 0 size=4096 type=0x07 primary\n"
    "partition 0 size=4096 type=0x07 primary\n"
    "disk 1 size=64MiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume D: disk=0 partition=2 label=DATA\n"
    "volume F: disk=0 partition=3 label=SPARE\n"
    "volume E: disk=1 partition=1 label=BACKUP\n"
    "folder C:\\WINDOWS\n"
    "folder C:\\WINDOWS\\system32\n";

// Two Attached blocks play the two Windows sessions, and each must close before m.Boot runs the
// next start on the same machine. The only things carried from one stage to the next are what lies
// on the disks: the scheduled script, then the archive on E:, then the restore script.
TEST(RestoreRoad, BackupWizardThenBootThenRestoreWizardThenBootGivesTheBytesBack) {
  win32test::Win32Machine m(kRoadMachine);
  MemoryConfigFiles files;
  AnsweringBoxes boxes;
  QuietHost host;
  const zeltest::Bytes data = m.VolumeBytes('D');
  // The comparison at the end proves a restore only if the two partitions differ now; with equal
  // contents it would pass even if nothing had been written to F:.
  ASSERT_NE(data, m.VolumeBytes('F'));
  {
    Attached attached(m.Dir());
    PrepareProgram(m, files);
    // Set before the form is created and put back to null before the block ends, so the restore
    // session runs without this host.
    DetectionHost = &host;
    TBackUpForm backup(Application);
    backup.FormCreate(&backup);
    backup.Show();
    Application->ProcessMessages();
    ASSERT_EQ(backup.ListView1->Item(1)->Caption(), "D:\\");
    // The caption is asserted first because the tick goes by position: in another order, index 1
    // would back up a different partition.
    backup.ListView1->Item(1)->SetChecked(true);
    const std::vector<std::string>& targets = backup.ComboBox2->Items().Lines();
    // Entries are matched by how they begin, as the text after the root is not fixed here; rfind
    // with position 0 can match only at the start.
    const auto e = std::find_if(targets.begin(), targets.end(), [](const std::string& t) { return t.rfind("E:\\", 0) == 0; });
    ASSERT_NE(e, targets.end());
    backup.ComboBox2->SetItemIndex(static_cast<int>(e - targets.begin()));
    // The handler is called by hand after the index is set, so that it already sees E: as the
    // selection.
    backup.ComboBox2Change(backup.ComboBox2);
    // The answer has to be in place before the click, because the confirmation is asked inside
    // Button2Click. Yes is what leads to the reboot request checked below.
    boxes.answer = IDYES;
    backup.Button2Click(backup.Button2);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{});
    EXPECT_EQ(m.Power(), ntsim::PowerAction::Reboot);
    DetectionHost = nullptr;
  }
  zeltest::RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  ASSERT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos) << m.Screen();
  ASSERT_TRUE(m.Exists('E', "BackupData.001.xbk"));

  {
    Attached attached(m.Dir());
    TRestoreForm restore(Application);
    restore.Show();
    restore.ComboBox1->SetText("E:\\BackupData.001.xbk");
    WORD enter = VK_RETURN;
    // A VCL key handler takes the key by reference, so it needs a variable and not the constant
    // VK_RETURN.
    restore.Edit1KeyDown(restore.ComboBox1, enter, 0);
    // One row, because only D: was ticked in the backup; RowBox(0) below relies on it.
    ASSERT_EQ(restore.ListView1->Count(), 1);
    EXPECT_EQ(restore.ListView1->Item(0)->Caption(), "D:\\");
    TComboBox* box = restore.RowBox(0);
    int spare = -1;
    for (int i = 0; i < box->Items().Count(); ++i)
      if (box->Items()[i].rfind("F:\\", 0) == 0) spare = i;
    ASSERT_NE(spare, -1);
    box->SetItemIndex(spare);
    restore.DestinationDriveChange(box);
    ASSERT_TRUE(restore.Button2->Enabled());
    boxes.answer = IDYES;
    restore.Button2Click(restore.Button2);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{});
    ASSERT_TRUE(m.Exists('C', "backup_script.xml"));
  }
  // The screen text grows from start to start. Cutting at this length leaves only what the second
  // start printed, so nothing from the backup run can satisfy the search.
  const size_t screen = m.Screen().size();
  r = m.Boot("Enter Enter");
  const std::string restored = m.Screen().substr(screen);
  EXPECT_NE(restored.find("Restore completed successfully."), std::string::npos) << restored;
  // Compared inside EXPECT_TRUE, so a failure prints the sentence and not two dumps of 2 MiB each
  // (4096 sectors of 512 bytes).
  EXPECT_TRUE(m.VolumeBytes('F') == data) << "the spare partition holds the backed-up bytes";
  // A script still present after the restore would leave the job in place for a later start.
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
}

}  // namespace
