// Logs, event numbering across processes, power state and opening errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/opened_machine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text.h"

namespace {

using MachineState = zeltest::OpenedMachineTest;

// Two Machine objects on one folder take turns, and each must go on from the last number in the
// shared log, not from a count of its own: m_ writes 1 and 2, so other must get 3.
TEST_F(MachineState, EventsAreNumberedAcrossProcessesInOrder) {
  std::string error;
  auto other = ntsim::Machine::Open(dir_ / "m", error);  // another process's view of the same folder
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(m_->AppendEvent("open", "\\??\\E:\\BackupData.001.xbk access=0x12019F status=0x00000000"), 1u);
  EXPECT_EQ(m_->AppendEvent("read", "\\??\\C: off=0x0 len=0x10000"), 2u);
  EXPECT_EQ(other->AppendEvent("fsctl", "\\??\\D: 0x90018"), 3u);
  // The line break inside the text has to come out as a space, because each event is one line;
  // otherwise "broken" would start a line without a number.
  EXPECT_EQ(m_->AppendEvent("key", "make 0x1C\nbroken"), 4u);
  EXPECT_EQ(other->AppendEvent("shutdown", "reboot"), 5u);
  EXPECT_EQ(zeltest::ReadHostText(m_->EventLogPath()),
            "1 open \\??\\E:\\BackupData.001.xbk access=0x12019F status=0x00000000\n"
            "2 read \\??\\C: off=0x0 len=0x10000\n"
            "3 fsctl \\??\\D: 0x90018\n"
            "4 key make 0x1C broken\n"
            "5 shutdown reboot\n");
}

TEST_F(MachineState, NumberingSurvivesLinesLongerThanOneRead) {
  std::string error;
  auto other = ntsim::Machine::Open(dir_ / "m", error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(m_->AppendEvent("boot", "start"), 1u);
  // A 9 KiB BootExecute entry makes a long line; the next writer must still find its number.
  EXPECT_EQ(other->AppendEvent("boot", "run sorquent " + std::string(9 * 1024, '7')), 2u);
  // The number 2 now stands more than 9,200 characters before the end of the log, and m_ must
  // still find it there to give out 3.
  EXPECT_EQ(m_->AppendEvent("boot", "end sorquent status=0"), 3u);
}

// Unlike events, these texts are stored as they come: no number, no added line end, and CR LF
// kept.
TEST_F(MachineState, ScreenAndDebugLogsAppend) {
  m_->AppendScreen("line one\r\n");
  m_->AppendScreen("no newline");
  m_->AppendDebug("EnvEventWait status 1\n");
  EXPECT_EQ(zeltest::ReadHostText(m_->ScreenLogPath()), "line one\r\nno newline");
  EXPECT_EQ(zeltest::ReadHostText(m_->DebugLogPath()), "EnvEventWait status 1\n");
}

// The request lives in the folder, not in the object: what m_ records other must see, and what
// other clears must be gone for m_.
TEST_F(MachineState, PowerRequestIsRecordedAndCleared) {
  EXPECT_EQ(m_->Power(), ntsim::PowerAction::None);
  m_->RecordPower(ntsim::PowerAction::Reboot);
  std::string error;
  auto other = ntsim::Machine::Open(dir_ / "m", error);
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->Power(), ntsim::PowerAction::Reboot);
  EXPECT_EQ(zeltest::ReadHostText(dir_ / "m/power.txt"), "reboot\n");
  other->ClearPower();
  EXPECT_EQ(m_->Power(), ntsim::PowerAction::None);
}

TEST_F(MachineState, APowerStateThatCannotBeWrittenIsReported) {
  // The file has to go first, since create_directories cannot put a folder where a regular file
  // stands.
  std::filesystem::remove(dir_ / "m/power.txt");
  // A folder with something in it can be neither opened for writing nor removed by a plain remove,
  // so recording and clearing both fail. Reading it then counts as no request.
  std::filesystem::create_directories(dir_ / "m/power.txt/in the way");
  std::string error;
  EXPECT_FALSE(m_->RecordPower(ntsim::PowerAction::Reboot, &error));
  EXPECT_NE(error.find("power.txt: "), std::string::npos) << error;
  EXPECT_FALSE(m_->ClearPower());
  EXPECT_EQ(m_->Power(), ntsim::PowerAction::None);
}

TEST(MachineOpen, MissingOrForeignFoldersAreNamed) {
  zeltest::ScratchFolder dir;
  struct {
    std::string path;
    const char* message;
  } cases[] = {{dir / "nowhere", "does not exist"}, {dir.path(), "is not a machine folder"}, {"", "no machine folder"}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ntsim::Machine::Open(c.path, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
  }
}

// The added volume line names a disk that the description does not have. The error must give both
// the place in machine.txt and the disk number.
TEST(MachineOpen, AMalformedMachineTextIsNamedWithItsLine) {
  zeltest::ScratchFolder dir;
  std::string error;
  ASSERT_TRUE(ntsim::CreateMachine(dir / "m", ntsim::DefaultDescription(), error)) << error;
  std::string text = zeltest::ReadHostText(dir / "m/machine.txt");
  zeltest::WriteHostFile(dir / "m/machine.txt", text + "volume Q: disk=7 partition=1\n");
  EXPECT_FALSE(ntsim::Machine::Open(dir / "m", error));
  EXPECT_NE(error.find("machine.txt: line "), std::string::npos) << error;
  EXPECT_NE(error.find("names disk 7"), std::string::npos) << error;
}

}  // namespace
