// A recorded disc boots in a virtual PC: the boot program names the system, the disc's label
// and its kind, and a key starts the hard disk's own boot sector.
#include <gtest/gtest.h>

#include "tests/disc/disc_test_util.h"
#include "tests/disc/virtual_pc.h"

namespace {

using jobscript::Job;
using zeltest::ScratchMachine;

TEST(DiscBootsInAPc, TheRescueDiscNamesItselfAndHandsOverToTheHardDisk) {
  ASSERT_EQ(std::system("command -v qemu-system-x86_64 >/dev/null 2>&1"), 0) << "run ./scripts/setup";
  ScratchMachine m(disctest::Description("disc F: kind=CD-RW\n"));
  Job job;
  job.logicalDrives = {u"D:\\"};
  job.rescue = 1;
  job.rescueDrive = u"F:\\";
  m.Schedule(job);
  ASSERT_EQ(m.Boot("Enter Enter Esc Enter").exitStatus, 0);
  const disctest::PcRun pc = disctest::BootDiscInPc(disctest::DiscPath(m, 1), m.Dir());
  EXPECT_TRUE(pc.keyPressed) << pc.console;
  EXPECT_EQ(pc.console,
            "ZELMORAN System Backup\r\nDisc: Rescue disk\r\nThis is the rescue disc.\r\n"
            "Press any key to boot from the hard disk\r\nStarting the hard disk...\r\n" +
                std::string(disctest::kHardDiskMarker) + "\r\n");
}

}  // namespace
