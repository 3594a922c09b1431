/*
 * Prepares machines with chosen discs and takes the recorded images apart again without using the
 * recorder library. A test builds its machine from Description, schedules and boots it, then loads
 * the image with ReadDisc and passes those bytes to RootFiles, FileBytes or VolumeLabel. These
 * parse the ISO 9660 structures on their own and return an empty result for an image too short to
 * hold them.
 */
#include "tests/disc/disc_test_util.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/ntsim/machine/machine.h"
#include "tests/cdfs/cdfs_test_util.h"

namespace disctest {

std::string Description(const std::string& discLines, const std::string& extra) {
  std::istringstream in(ntsim::DefaultDescriptionText());
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("disc ", 0) != 0) out += line + "\n";
  // The disc lines come last because a disc line needs its recorder's line above it. Both texts
  // are added as they are, so each line must bring its own line end.
  return out + discLines + extra;
}

void ScheduleWithOptions(zeltest::ScratchMachine& m, const jobscript::Job& job, const std::string& options,
                         const std::string& target) {
  m.Schedule(job, target);
  // Comes after Schedule so that the command with the caller's options is the one that stands.
  m.SetBootExecute({"sorquent " + options + " --write_files=\"C:\\backup_script.xml\" " + target});
}

std::string DiscPath(const zeltest::ScratchMachine& m, int number, char recorder) {
  return m.Dir() + "/discs/" + std::string(1, recorder) + "-" + std::to_string(number) + ".iso";
}

std::vector<uint8_t> ReadDisc(const zeltest::ScratchMachine& m, int number, char recorder) {
  // A file that cannot be opened yields an empty vector, which the parsing helpers accept.
  std::ifstream in(DiscPath(m, number, recorder), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<DiscFile> RootFiles(const std::vector<uint8_t>& disc) {
  std::vector<DiscFile> files;
  // The primary volume descriptor is sector 16, so 17 sectors are the least that can be parsed.
  if (disc.size() < 17 * 2048) return files;
  const uint8_t* pvd = cdfstest::SectorAt(disc, 16);
  // The root directory's record starts at byte 156 of the descriptor, with its first sector at
  // offset 2 and its length in bytes at offset 10.
  const uint32_t lba = cdfstest::Le32(pvd + 156 + 2);
  const uint32_t size = cdfstest::Le32(pvd + 156 + 10);
  if ((uint64_t)lba * 2048 + size > disc.size()) return files;
  for (const cdfstest::Record& r : cdfstest::Records(cdfstest::SectorAt(disc, lba), size))
    if (r.name != std::string(1, '\0') && r.name != std::string(1, '\1')) files.push_back({r.name, r.lba, r.size});
  return files;
}

std::vector<uint8_t> FileBytes(const std::vector<uint8_t>& disc, const DiscFile& file) {
  const uint64_t begin = (uint64_t)file.lba * 2048;
  if (begin >= disc.size()) return {};
  // An image cut short gives fewer bytes than the directory lists, not a read past its end.
  const uint64_t end = std::min<uint64_t>(begin + file.size, disc.size());
  return std::vector<uint8_t>(disc.begin() + (long)begin, disc.begin() + (long)end);
}

std::string VolumeLabel(const std::vector<uint8_t>& disc) {
  if (disc.size() < 17 * 2048) return "";
  std::string label(reinterpret_cast<const char*>(disc.data()) + 16 * 2048 + 40, 32);
  // The label is padded with blanks to 32 bytes. For one that is all blanks, npos + 1 is 0 and the
  // result is empty.
  return label.substr(0, label.find_last_not_of(' ') + 1);
}

zeltest::RunResult Tool(const std::vector<std::string>& argv) {
  std::vector<std::string> command = argv;
  // A bare name is taken from /usr/bin. The command must have at least one element.
  if (command[0].find('/') == std::string::npos) command[0] = "/usr/bin/" + command[0];
  return zeltest::RunProgram(command, {.timeoutSeconds = 60, .joinOutput = true});
}

void FillRandom(std::vector<uint8_t>& bytes, uint64_t seed) {
  // The + 1 keeps seed 0 from giving a zero state, which the shifts below would never leave.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (size_t k = 0; k < 8 && i + k < bytes.size(); ++k) bytes[i + k] = (uint8_t)(x >> (8 * k));
  }
}

}  // namespace disctest
