// Helpers of the disc-recording tests: machines with chosen discs, the recorded images, the
// files on them and Debian's ISO tools run over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/boot_harness.h"
#include "tests/backup/backup_machine.h"

namespace disctest {

// The default machine's description without its discs, then the disc lines and the extra lines.
std::string Description(const std::string& discLines, const std::string& extra = "");

// BootExecute runs sorquent with these options (no --qb: the erase prompts show) on the target.
void ScheduleWithOptions(backuptest::BackupMachine& m, const backuptest::BackupJob& job, const std::string& options,
                         const std::string& target);

std::string DiscPath(const backuptest::BackupMachine& m, int number, char recorder = 'F');
std::vector<uint8_t> ReadDisc(const backuptest::BackupMachine& m, int number, char recorder = 'F');

struct DiscFile {
  std::string name;
  uint32_t lba = 0;
  uint32_t size = 0;  // as the directory lists it
};
// The files of the root directory, in directory order (without "." and "..").
std::vector<DiscFile> RootFiles(const std::vector<uint8_t>& disc);
// A root file's bytes, as far as the disc holds them.
std::vector<uint8_t> FileBytes(const std::vector<uint8_t>& disc, const DiscFile& file);
std::string VolumeLabel(const std::vector<uint8_t>& disc);

// Runs a tool over a disc image; the exit status and everything it printed.
apptest::RunResult Tool(const std::vector<std::string>& argv);

// Deterministic bytes that do not compress.
void FillRandom(std::vector<uint8_t>& bytes, uint64_t seed);

}  // namespace disctest
