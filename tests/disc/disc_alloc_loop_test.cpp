// A failure loop over the heap allocations of a backup onto a disc: the Nth allocation fails,
// for N = 1, 2, 3, ... until a run makes fewer. Every run ends normally, and a run that says
// "Backup completed" has left a readable disc with the archive's first volume file.
#include <gtest/gtest.h>

#include "tests/disc/disc_test_util.h"
#include "tests/support/failure_loop.h"
#include "tests/support/machine_logs.h"

namespace {

using jobscript::Job;
using zeltest::ScratchMachine;

TEST(DiscAllocLoop, EveryFailedAllocationEndsCleanly) {
  int completed = 0;
  const int last = zeltest::ForEachFailingCall(400, [&](int n) {
    ScratchMachine m(disctest::Description("disc F: kind=DVD-R sectors=0x10000\n"));
    Job job;
    job.logicalDrives = {u"C:\\"};
    job.drive = u"F:\\";
    m.Schedule(job, "F:");
    m.AddFault("alloc * nth=" + std::to_string(n));
    zeltest::RunResult r = m.Boot("Enter Enter Enter Enter");
    EXPECT_TRUE(r.exitStatus == 0 || r.exitStatus == 20) << r.out;
    if (!zeltest::AllocationFailed(m.Events())) return false;
    const std::string screen = m.Screen();
    if (screen.find("Backup completed\n") == std::string::npos) return true;
    ++completed;
    const std::vector<uint8_t> disc = disctest::ReadDisc(m, 1);
    EXPECT_EQ(disctest::VolumeLabel(disc), "Backup1");
    bool volume = false;
    for (const auto& f : disctest::RootFiles(disc))
      volume = volume || (f.name == "BackupData.001.xbk" && !disctest::FileBytes(disc, f).empty());
    EXPECT_TRUE(volume) << screen;
    return true;
  });
  EXPECT_GT(last, 1) << "the run without a fault came first";
  EXPECT_LE(last, 400) << "a disc backup makes a bounded number of allocations";
  EXPECT_GT(completed, 0);
}

}  // namespace
