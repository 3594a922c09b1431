// Whole scheduled restores through `ntsim boot`: a backup made by backup mode, then the restore
// script that the front end would schedule.
#include <gtest/gtest.h>

#include "tests/restore/restore_scripts.h"

namespace restoretest {
namespace {

using backuptest::BackupJob;
using backuptest::BackupMachine;
using backuptest::CountEvents;
using backuptest::FindEvent;

// C: and D: are partitions of the same length on disk 0; the backup goes to E: on disk 1.
const char kTwinMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=80MiB\n"
    "partition 0 start=2048 size=32MiB type=0x07 primary active\n"
    "partition 0 size=32MiB type=0x07 primary\n"
    "disk 1 size=64MiB\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=0 partition=2 label=SPARE fs=NTFS\n"
    "volume E: disk=1 partition=1 label=BACKUP fs=NTFS\n"
    "folder C:\\WINDOWS\n";

constexpr uint64_t kSector = 512;
constexpr uint64_t kPartitionBytes = 32ull << 20;
constexpr uint64_t kCOffset = 2048 * kSector;
constexpr uint64_t kDOffset = kCOffset + kPartitionBytes;

void BackUpC(BackupMachine& m) {
  BackupJob job;
  job.drives = {u"C:\\"};
  m.Schedule(job);
  const apptest::RunResult backup = m.Boot("Enter Enter");
  ASSERT_EQ(backup.exitStatus, 0) << backup.output;
  ASSERT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos);
}

TEST(RestoreRun, APartitionComesBackOnAnotherPartitionOfTheSameSize) {
  BackupMachine m(kTwinMachine);
  BackUpC(m);
  ASSERT_NE(DiskBytes(m, 0, kCOffset, kPartitionBytes), DiskBytes(m, 0, kDOffset, kPartitionBytes));
  const size_t backupEvents = m.Events().size();

  RestoreJob job;
  job.pairs = {{u"C:", u"D:"}};
  ScheduleRestore(m, job);
  const apptest::RunResult r = m.Boot("Enter Enter");
  EXPECT_EQ(r.exitStatus, 10) << r.output;
  const std::string screen = m.Screen();
  EXPECT_NE(screen.find("Restore mode\n\n"), std::string::npos);
  EXPECT_NE(screen.find("Restoring from E:\\BackupData.001.xbk\n"), std::string::npos);
  EXPECT_NE(screen.find("Partition restore\n"), std::string::npos);
  EXPECT_NE(screen.find("\nC: (SYSTEM, 32.0M) -> D: (SPARE, 32.0M)\n"), std::string::npos);
  EXPECT_NE(screen.find("\nWARNING: Drive letters may be changed.\n"), std::string::npos);
  EXPECT_NE(screen.find("'O' - revert to original mapping\n"), std::string::npos);
  EXPECT_NE(screen.find("Preparing to restore...\n"), std::string::npos);
  EXPECT_NE(screen.find("Restore completed successfully."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("remove disk"), std::string::npos);
  EXPECT_EQ(screen.substr(screen.size() - 31), "Press any key to reboot system\n");
  EXPECT_EQ(DiskBytes(m, 0, kCOffset, kPartitionBytes), DiskBytes(m, 0, kDOffset, kPartitionBytes));

  std::vector<std::string> events = m.Events();
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(backupEvents));
  for (const char* spared : {"\\??\\E: 0x90018", "\\??\\E: 0x90020"}) EXPECT_EQ(CountEvents(events, {spared}), 0);
  for (const char* locked : {"\\??\\C: 0x90018", "\\??\\C: 0x90020", "\\??\\D: 0x90018", "\\??\\D: 0x90020"})
    EXPECT_EQ(CountEvents(events, {"fsctl", locked}), 1) << locked;
  EXPECT_NE(FindEvent(events, {"shutdown reboot"}), -1);
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
}

}  // namespace
}  // namespace restoretest
