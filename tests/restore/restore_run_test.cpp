// Whole scheduled restores through `ntsim boot`: a backup made by backup mode, then the restore
// script that the front end would schedule.
#include <gtest/gtest.h>

#include "tests/restore/restore_scripts.h"

namespace restoretest {
namespace {

using backuptest::Job;
using backuptest::ScratchMachine;
using backuptest::CountEvents;
using backuptest::FindEvent;

// These figures repeat the layout in kTwinMachine and must change with it: C: starts at sector
// 2048, byte 1048576, and D: follows directly at 1048576 + 33554432 = 34603008.
constexpr uint64_t kSector = 512;
constexpr uint64_t kPartitionBytes = 32ull << 20;
constexpr uint64_t kCOffset = 2048 * kSector;
constexpr uint64_t kDOffset = kCOffset + kPartitionBytes;

// Runs one backup boot of a single source. The ASSERTs end only this helper, so after a failed
// backup the calling test still goes on to its restore.
void BackUp(ScratchMachine& m, const std::u16string& opcode, const std::u16string& source) {
  Job job;
  job.opcode = opcode;
  (opcode == u"PhysDriveBackup" ? job.physDrives : job.logicalDrives) = {source};
  m.Schedule(job);
  const RunResult backup = m.Boot("Enter Enter");
  ASSERT_EQ(backup.exitStatus, 0) << backup.out;
  ASSERT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos);
}

void BackUpC(ScratchMachine& m) { BackUp(m, u"PartitionBackup", u"C:\\"); }

struct Restored {
  int exitStatus;
  std::string screen;               // of the restore run alone
  std::vector<std::string> events;  // of the restore run alone
};

// Boots a restore and keeps only what it added. Screen and events grow from boot to boot, so the
// lengths measured before scheduling are where this run's part starts; without the cut, text from
// the backup boot could satisfy a search.
Restored Restore(ScratchMachine& m, const Job& job, const std::string& keys) {
  const size_t screenBefore = m.Screen().size();
  const size_t eventsBefore = m.Events().size();
  m.Schedule(job, "");
  const RunResult r = m.Boot(keys);
  std::vector<std::string> events = m.Events();
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(eventsBefore));
  return {r.exitStatus, m.Screen().substr(screenBefore), events};
}

TEST(RestoreRun, APartitionComesBackOnAnotherPartitionOfTheSameSize) {
  ScratchMachine m(kTwinMachine);
  BackUpC(m);
  // The partitions have to differ beforehand, or the comparison at the end would hold without a
  // restore.
  ASSERT_NE(DiskBytes(m, 0, kCOffset, kPartitionBytes), DiskBytes(m, 0, kDOffset, kPartitionBytes));
  Job job = PartitionRestore();
  job.mappings = {{u"C:", u"D:"}};
  const Restored r = Restore(m, job, "Enter Enter");
  EXPECT_EQ(r.exitStatus, 10);
  const std::string& screen = r.screen;
  EXPECT_NE(screen.find("Restore mode\n\n"), std::string::npos);
  EXPECT_NE(screen.find("Restoring from E:\\BackupData.001.xbk\n"), std::string::npos);
  EXPECT_NE(screen.find("Partition restore\n"), std::string::npos);
  EXPECT_NE(screen.find("\nC: (SYSTEM, 32.0M) -> D: (SPARE, 32.0M)\n"), std::string::npos);
  EXPECT_NE(screen.find("\nWARNING: Drive letters may be changed.\n"), std::string::npos);
  EXPECT_NE(screen.find("'O' - revert to original mapping\n"), std::string::npos);
  EXPECT_NE(screen.find("Preparing to restore...\n"), std::string::npos);
  EXPECT_NE(screen.find("Restore completed successfully."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("remove disk"), std::string::npos);
  // The prompt is 31 characters with its newline, so it must be the last thing shown. On a screen
  // shorter than that the subtraction wraps and substr throws std::out_of_range.
  EXPECT_EQ(screen.substr(screen.size() - 31), "Press any key to reboot system\n");
  EXPECT_EQ(DiskBytes(m, 0, kCOffset, kPartitionBytes), DiskBytes(m, 0, kDOffset, kPartitionBytes));

  const std::vector<std::string>& events = r.events;
  // E: holds the archive being read, so it must be neither locked (0x90018) nor dismounted
  // (0x90020).
  for (const char* spared : {"\\??\\E: 0x90018", "\\??\\E: 0x90020"}) EXPECT_EQ(CountEvents(events, {spared}), 0);
  // C: is not the target here, yet it is locked and dismounted once, just as D: is.
  for (const char* locked : {"\\??\\C: 0x90018", "\\??\\C: 0x90020", "\\??\\D: 0x90018", "\\??\\D: 0x90020"})
    EXPECT_EQ(CountEvents(events, {"fsctl", locked}), 1) << locked;
  EXPECT_NE(FindEvent(events, {"shutdown reboot"}), -1);
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
}

// Disks 0 and 1 have the same length; the backup goes to E: on disk 2.
const char kTwinDrives[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=32MiB\n"
    "partition 0 start=2048 size=rest type=0x07 primary active\n"
    "disk 1 size=32MiB\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "disk 2 size=96MiB\n"
    "partition 2 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume D: disk=1 partition=1 label=SPARE\n"
    "volume E: disk=2 partition=1 label=BACKUP\n";

TEST(RestoreRun, AWholeDriveComesBackOnAnotherDrive) {
  ScratchMachine m(kTwinDrives);
  BackUp(m, u"PhysDriveBackup", u"Hard Disk 0");
  Job job = PartitionRestore();
  job.mappings = {{u"PHYSICALDRIVE0", u"PHYSICALDRIVE1"}};
  const Restored r = Restore(m, job, "Enter Enter");
  EXPECT_EQ(r.exitStatus, 10);
  const std::string& screen = r.screen;
  EXPECT_NE(screen.find("Restore entire HDD\n"), std::string::npos);
  EXPECT_NE(screen.find("Backup HDD image        ->  Existing physical drive\n"), std::string::npos);
  // The dialog shows 31.3M for a 32 MiB disk; the byte comparison below still covers the full 32
  // MiB, from the first sector on.
  EXPECT_NE(screen.find("\nHDD0 (5a454c00, 31.3M)  -> HDD1 (5a454c01, 31.3M)\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nWARNING: Physical drive numbering may be changed.\n"), std::string::npos);
  EXPECT_NE(screen.find("Restore completed successfully."), std::string::npos) << screen;
  EXPECT_EQ(DiskBytes(m, 1, 0, 32ull << 20), DiskBytes(m, 0, 0, 32ull << 20)) << "the drive comes back to its last byte";
  EXPECT_EQ(CountEvents(r.events, {"fsctl \\??\\E: 0x90018"}), 0);
  EXPECT_EQ(CountEvents(r.events, {"fsctl \\??\\E: 0x90020"}), 0);
  // Disk 2 carries E: and the archive, so no write may go to it as a raw drive.
  EXPECT_EQ(CountEvents(r.events, {"write \\??\\PHYSICALDRIVE2"}), 0);
}

// The front end's own whole-drive names are no pairs: every stored drive starts on its own number.
TEST(RestoreRun, WholeDrivePairsNeedTheEnginesNames) {
  for (const auto& [from, to] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"\\\\.\\PHYSICALDRIVE0", u"Hard Disk 1"}, {u"PHYSICALDRIVE0", u"PHYSICALDRIVE12"}}) {
    ScratchMachine m(kTwinDrives);
    BackUp(m, u"PhysDriveBackup", u"Hard Disk 0");
    Job job = PartitionRestore();
    job.mappings = {{from, to}};
    // Esc leaves the dialog without restoring disk 0 onto itself, and Enter answers the reboot
    // prompt.
    const Restored r = Restore(m, job, "Esc Enter");
    EXPECT_EQ(r.exitStatus, 10);
    const std::string& screen = r.screen;
    EXPECT_NE(screen.find("\nHDD0 (5a454c00, 31.3M)  -> HDD0 (5a454c00, 31.3M)\n"), std::string::npos) << screen;
    // The numbering warning goes with a changed mapping; a drive kept on its own number shows
    // none.
    EXPECT_EQ(screen.find("numbering may be changed"), std::string::npos);
    EXPECT_NE(screen.find("'Esc' - abort restore, 'Enter' - continue\nRestore failed\n"), std::string::npos);
  }
}

// The Header's path: an NT prefix is passed over; a path without a drive letter names no archive.
TEST(RestoreRun, TheHeaderPathNeedsADriveLetter) {
  // The opened flag tells whether the archive is reached and its dialog shown. In the last two
  // paths the prefix is followed by no letter: one has nothing left, the other has a backslash
  // where the letter should stand.
  const struct {
    std::u16string path;
    bool opened;
  } cases[] = {{u"\\??\\E:\\BackupData.001.xbk", true},
               {u"BackupData.001.xbk", false},
               {u"\\??\\", false},
               {u"\\??\\\\BackupData.001.xbk", false}};
  for (const auto& c : cases) {
    ScratchMachine m(kTwinMachine);
    BackUpC(m);
    Job job = PartitionRestore();
    job.path = c.path;
    job.mappings = {{u"C:", u"D:"}};
    // Esc turns down the dialog where one comes up, so both kinds of case end in "Restore failed"
    // and the dialog's title tells them apart.
    const Restored r = Restore(m, job, "Esc Enter");
    EXPECT_EQ(r.exitStatus, 10);
    const std::string& tail = r.screen;
    ASSERT_NE(tail.find("Restore mode\n\n"), std::string::npos);
    EXPECT_EQ(tail.find("Partition restore\n") != std::string::npos, c.opened) << tail;
    EXPECT_NE(tail.find("Restore failed\n"), std::string::npos);
    // The path is shown without its NT prefix.
    if (c.opened) EXPECT_NE(tail.find("Restoring from E:\\BackupData.001.xbk\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace restoretest
