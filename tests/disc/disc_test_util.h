// Helpers of the disc-recording tests: machines with chosen discs, the recorded images, the
// files on them and Debian's ISO tools run over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch_machine.h"

namespace disctest {

// The default machine's description without its discs, then the disc lines and the extra lines.
std::string Description(const std::string& discLines, const std::string& extra = "");

// BootExecute runs sorquent with these options (no --qb: the erase prompts show) on the target.
void ScheduleWithOptions(zeltest::ScratchMachine& m, const jobscript::Job& job, const std::string& options,
                         const std::string& target);

std::string DiscPath(const zeltest::ScratchMachine& m, int number, char recorder = 'F');
std::vector<uint8_t> ReadDisc(const zeltest::ScratchMachine& m, int number, char recorder = 'F');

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

// Runs a tool over a disc image; the exit status and everything it printed (output and errors joined).
zeltest::RunResult Tool(const std::vector<std::string>& argv);

// Deterministic bytes that do not compress.
void FillRandom(std::vector<uint8_t>& bytes, uint64_t seed);

}  // namespace disctest
