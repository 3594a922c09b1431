// Restore runs for the tests: scheduling a restore script on a machine as the front end does it,
// the machine they run on, and reading what they did.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/backup/backup_machine.h"
#include "tests/restore/restore_script_write.h"

namespace restoretest {

// C: and D: are partitions of the same length on disk 0; the backups go to E: on disk 1.
extern const char kTwinMachine[];

// Each text is found in the screen after the one before it.
void ExpectInOrder(const std::string& screen, const std::vector<std::string>& shown);


// Writes the script to C:\backup_script.xml and sets BootExecute to run it.
void ScheduleRestore(backuptest::BackupMachine& machine, const RestoreJob& job);

// Bytes [offset, offset + length) of disk n's image.
std::vector<uint8_t> DiskBytes(const backuptest::BackupMachine& machine, int disk, uint64_t offset, uint64_t length);

}  // namespace restoretest
