// Restore runs for the tests: the machine they run on, the restore job they schedule, and reading
// what they did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/backup/backup_test.h"

namespace restoretest {

using backuptest::Job;
using backuptest::RunResult;
using backuptest::ScratchMachine;

// C: and D: are partitions of the same length on disk 0; the backups go to E: on disk 1.
extern const char kTwinMachine[];

// Each text is found in the screen after the one before it.
void ExpectInOrder(const std::string& screen, const std::vector<std::string>& shown);

// A partition restore from E:\BackupData.001.xbk without mappings yet; scheduled with
// ScratchMachine::Schedule(job, "") as the front end schedules it.
jobscript::Job PartitionRestore();

// Bytes [offset, offset + length) of disk n's image; throws when the image is shorter.
std::vector<uint8_t> DiskBytes(const zeltest::ScratchMachine& machine, int disk, uint64_t offset, uint64_t length);

}  // namespace restoretest
