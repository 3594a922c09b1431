// Allocation failures while a partition backup of C: to E: adds its sources: the source step
// refuses with "Backup failed", and no run ever blames the archive's structure for a lack of
// memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/backup/backup_test.h"
#include "tests/support/failure_loop.h"

namespace backuptest {
namespace {

constexpr int kMostAllocations = 2000;  // a loop never runs away
const char kKeys[] = "Enter Enter Enter";
const char kPreparing[] = "Preparing backup source, please wait...\n";
const char kSucceeded[] = "Backup creation completed successfully.";

// The texts a run shows only when an archive really is damaged.
void ExpectNoCorruptionClaimed(const std::string& screen) {
  for (const char* text : {"corrupted", "Detailed Error Info"})
    EXPECT_EQ(screen.find(text), std::string::npos) << text << "\n" << screen;
}

// On the default machine the 38th allocation of the boot run is the first growth of C:'s
// property set ("VolumeInfo"); an engine that loses it drops the object's whole set.
TEST(BackupSourceFault, APropertyWithoutMemoryFailsTheSourceStep) {
  ScratchMachine m;
  m.Schedule(Partitions({u"C:\\"}));
  m.AddFault("alloc * nth=38");
  const RunResult r = m.Boot(kKeys);
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  EXPECT_TRUE(zeltest::AllocationFailed(m.Events()));
  const size_t preparing = screen.find(kPreparing);
  ASSERT_NE(preparing, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(preparing + sizeof kPreparing - 1),
            "Backup failed\nPress any key to continue loading system\n");
  ExpectNoCorruptionClaimed(screen);
  EXPECT_FALSE(m.Exists('E', "BackupData.001.xbk"));
}

// Every allocation of the run fails in turn: whatever it hits, no text claims a corruption,
// and a run that did not succeed leaves no volume file.
TEST(BackupSourceFault, NoAllocationFailureIsReportedAsCorruption) {
  const int n = zeltest::ForEachFailingCall(kMostAllocations, [&](int n) {
    ScratchMachine m;
    m.Schedule(Partitions({u"C:\\"}));
    m.AddFault("alloc * nth=" + std::to_string(n));
    const RunResult r = m.Boot(kKeys);
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    const std::string screen = m.Screen();
    ExpectNoCorruptionClaimed(screen);
    if (screen.find(kSucceeded) == std::string::npos) {
      EXPECT_FALSE(m.Exists('E', "BackupData.001.xbk")) << screen;
    }
    return zeltest::AllocationFailed(m.Events());
  });
  EXPECT_LT(n, kMostAllocations);
  EXPECT_GT(n, 38);
}

}  // namespace
}  // namespace backuptest
