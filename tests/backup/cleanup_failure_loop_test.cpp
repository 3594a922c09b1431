// Failure loops over a partition backup of C: and D: to E: whose clean-up fails too: the Nth
// heap allocation fails while no volume file can be deleted, or a write fails with a full disk
// while the removal cannot delete or open the partial file. Every run ends with a message that
// names the failure, and every volume file left behind is named on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/backup/backup_test.h"
#include "tests/support/failure_loop.h"

namespace backuptest {
namespace {

constexpr int kMostAllocations = 5000;  // a loop never runs away
const char kKeys[] = "Enter Enter Enter";
const std::string kConfirmed = "Press Esc to exit or any other key to continue\n";
const std::string kSucceeded = "Backup creation completed successfully.";
const std::string kContinueLine = "Press any key to continue loading system\n";
const std::string kNotRemoved = "Cannot remove incomplete backup file E:\\";
const std::string kNoDelete = "delete \\??\\E:\\BackupData.* status=STATUS_ACCESS_DENIED";
// What a run that stops after the confirmation may say. A source the survey could not query for
// want of memory is refused as missing ("Cannot backup C: - ..."): a word, if not the whole story.
const std::vector<std::string> kFailureTexts = {"Backup failed\n", "Can't create backup file ",
                                                "Can't write to backup file ", "Cannot backup ",
                                                " description found in config script\n"};

std::vector<std::string> VolumeFiles(const ScratchMachine& m) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m.HostPath('E', ""))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("BackupData.", 0) == 0) names.push_back(name);
  }
  return names;
}

// Every faulted run: an ending with its prompt, a word for the failure, no file left unnamed.
void ExpectANamedEnding(const ScratchMachine& m, const RunResult& r) {
  const std::string screen = m.Screen();
  SCOPED_TRACE("exit " + std::to_string(r.exitStatus) + "\n" + r.out + "\nscreen:\n" + screen);
  ASSERT_EQ(r.exitStatus, 0);
  if (screen.empty()) return;  // before the script was loaded nothing is shown
  ASSERT_GE(screen.size(), kContinueLine.size());
  EXPECT_EQ(screen.substr(screen.size() - kContinueLine.size()), kContinueLine);
  const std::vector<std::string> files = VolumeFiles(m);
  if (screen.find(kSucceeded) != std::string::npos) {
    EXPECT_EQ(files, std::vector<std::string>{"BackupData.001.xbk"});
    return;
  }
  if (screen.find(kConfirmed) != std::string::npos) {
    bool named = false;
    for (const std::string& text : kFailureTexts) named = named || screen.find(text) != std::string::npos;
    EXPECT_TRUE(named) << "the run stopped without a word";
  }
  for (const std::string& file : files) EXPECT_NE(screen.find(kNotRemoved + file + "\n"), std::string::npos) << file;
}

TEST(CleanUpFailureLoop, EveryFailingAllocationNamesWhatItLeaves) {
  int leftBehind = 0;
  const int n = zeltest::ForEachFailingCall(kMostAllocations, [&](int n) {
    ScratchMachine m;
    m.Schedule(Partitions({u"C:\\", u"D:\\"}));
    m.AddFault(kNoDelete);
    m.AddFault("alloc * nth=" + std::to_string(n));
    const RunResult r = m.Boot(kKeys);
    ExpectANamedEnding(m, r);
    if (!VolumeFiles(m).empty() && m.Screen().find(kSucceeded) == std::string::npos) ++leftBehind;
    return zeltest::AllocationFailed(m.Events());
  });
  EXPECT_LT(n, kMostAllocations);
  EXPECT_GT(n, 30);
  // The loop reached failures after the first volume file, whose removal then failed.
  EXPECT_GT(leftBehind, 0);
}

TEST(CleanUpFailureLoop, AFullDiskWhoseCleanUpFailsNamesThePartialFile) {
  // The removal's delete fails, or its open (the third open of the file: attributes, creation,
  // removal) does.
  const std::vector<std::string> cleanUpFaults = {kNoDelete,
                                                  "open \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_ACCESS_DENIED"};
  for (const std::string& cleanUp : cleanUpFaults) {
    for (const int write : {1, 2, 5, 10}) {
      SCOPED_TRACE(cleanUp + ", write " + std::to_string(write) + " failing");
      ScratchMachine m;
      m.Schedule(Partitions({u"C:\\", u"D:\\"}));
      m.AddFault("write \\??\\E:\\BackupData.001.xbk nth=" + std::to_string(write) + " status=STATUS_DISK_FULL");
      m.AddFault(cleanUp);
      const RunResult r = m.Boot(kKeys);
      ExpectANamedEnding(m, r);
      EXPECT_EQ(VolumeFiles(m), std::vector<std::string>{"BackupData.001.xbk"});
      EXPECT_NE(m.Screen().find("Can't write to backup file E:\\BackupData.001.xbk\n" + kNotRemoved +
                                "BackupData.001.xbk\nBackup failed\n"),
                std::string::npos)
          << m.Screen();
    }
  }
}

}  // namespace
}  // namespace backuptest
