// A failure loop over the heap allocations of a backup onto a disc: the Nth allocation fails,
// for N = 1, 2, 3, ... until a run makes fewer. Every run ends normally, and a run that says
// "Backup completed" has left a readable disc with the archive's first volume file.
#include <gtest/gtest.h>

#include "tests/disc/disc_test_util.h"

namespace {

using backuptest::BackupJob;
using backuptest::BackupMachine;

TEST(DiscAllocLoop, EveryFailedAllocationEndsCleanly) {
  int completed = 0;
  for (int n = 1; n <= 400; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    BackupMachine m(disctest::Description("disc F: kind=DVD-R sectors=0x10000\n"));
    BackupJob job;
    job.drives = {u"C:\\"};
    job.destination = u"F:\\";
    m.Schedule(job, "F:");
    m.AddFault("alloc * nth=" + std::to_string(n));
    apptest::RunResult r = m.Boot("Enter Enter Enter Enter");
    EXPECT_TRUE(r.exitStatus == 0 || r.exitStatus == 20) << r.output;
    if (backuptest::CountEvents(m.Events(), {"alloc fail"}) == 0) {
      EXPECT_GT(n, 1);
      break;
    }
    const std::string screen = m.Screen();
    if (screen.find("Backup completed\n") == std::string::npos) continue;
    ++completed;
    const std::vector<uint8_t> disc = disctest::ReadDisc(m, 1);
    EXPECT_EQ(disctest::VolumeLabel(disc), "Backup1");
    bool volume = false;
    for (const auto& f : disctest::RootFiles(disc))
      volume = volume || (f.name == "BackupData.001.xbk" && !disctest::FileBytes(disc, f).empty());
    EXPECT_TRUE(volume) << screen;
  }
  EXPECT_GT(completed, 0);
}

}  // namespace
