// The Nth heap allocation of a restore fails, for N = 1, 2, 3, ... until a restore no longer
// reaches it: every run ends in order, writes only onto its target, and a run that reports success
// has restored the partition whole.
#include <gtest/gtest.h>

#include "platform/ntsim/ntsim.h"
#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

TEST(RestoreAllocFaults, EveryFailedAllocationEndsTheRestoreInOrder) {
  const PullResult pulled = PartitionArchive("alloc", 256 * 1024, 10000);
  ASSERT_EQ(pulled.status, 0u);
  const Bytes source = ImageBytes(0, kPartitionOffset, kPartitionSize);
  int failed = 0, n = 1;
  for (; n < 2000; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const size_t mark = ntsim::ReadEventLog().size();
    // A run that succeeds must have written the target itself, not found an earlier run's bytes.
    WriteHostFile("disks/PHYSICALDRIVE2.img", Bytes(16u << 20, 0xEE));
    RestoreRun run;
    {
      ScopedFaults faults({"alloc * nth=" + std::to_string(n)});
      run = RunRestoreWithKeys(pulled, {{u"C:", u"F:"}}, {"\\??\\F:"}, "");
    }
    const bool hit = ntsim::ReadEventLog().find(" alloc fail ", mark) != std::string::npos;
    EXPECT_NE(run.stage, "exit") << "the process ended with " << run.status << "\n" << run.screen;
    EXPECT_TRUE(run.outside.empty()) << run.outside.front();
    if (run.status == 0) {
      EXPECT_NE(run.screen.find("\n\rRestore completed "), std::string::npos);
      EXPECT_TRUE(ImageBytes(2, kPartitionOffset, kPartitionSize) == source);
    } else {
      EXPECT_EQ(run.screen.find("Restore completed"), std::string::npos);
      failed++;
    }
    if (!hit) break;
  }
  EXPECT_GT(failed, 5) << "the loop reached the restore's allocations";
  EXPECT_LT(n, 2000) << "a restore makes a bounded number of allocations";
  RecordProperty("allocations", n - 1);
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
