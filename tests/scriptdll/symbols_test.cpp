// What Drosmet exports: the .so of this machine, and the DLL of the cross build.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/run_program.h"

namespace {

// The order matters: the name at index i is expected at ordinal i + 1 in the DLL, so
// DBkScrBeginLogicalDrive is 1 and RebootWindows is 13. Inserting a name in the middle moves the
// ordinals after it.
const char* const kExports[] = {
    "DBkScrBeginLogicalDrive", "DBkScrBeginParameters", "DBkScrBeginPhysDrive", "DBkScrBeginStorage",
    "DBkScrEndLogicalDrive",   "DBkScrEndParameters",   "DBkScrEndPhysDrive",   "DBkScrEndStorage",
    "DBkScrWriteOpcode",       "DBkScrWriteOptions",    "DRsScrWriteHeader",    "DRsScrWriteMapping",
    "RebootWindows",
};

// A last line without a newline is still returned, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(DrosmetSymbols, TheSharedLibraryExportsExactlyTheThirteenNames) {
  zeltest::RunResult r = zeltest::RunProgram({ZEL_NM, "-D", "--defined-only", DROSMET_SO}, {.joinOutput = true});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  std::set<std::string> names;
  for (const std::string& line : Lines(r.out)) {
    std::istringstream words(line);
    std::string address, kind, name;
    // A defined symbol is printed as address, kind and name. Lines with fewer than three words are
    // skipped, and the set comparison below fails on an extra name as well as on a missing one.
    if (words >> address >> kind >> name) names.insert(name);
  }
  EXPECT_EQ(names, std::set<std::string>(std::begin(kExports), std::end(kExports)));
}

// Reads the export table and the imported libraries that the cross objdump prints.
struct DllTable {
  std::map<uint32_t, std::string> byOrdinal;
  std::set<std::string> imports;
};

// Walks the output once with two pieces of state: the ordinal base, which must be printed before
// the names it applies to, and whether the current line lies inside the name table.
DllTable ReadDll(const std::string& output) {
  DllTable t;
  uint32_t base = 0;
  bool inNames = false;
  for (const std::string& line : Lines(output)) {
    // The 2 skips the colon and the space after it, leaving just the library's name.
    if (line.find("DLL Name:") != std::string::npos) t.imports.insert(line.substr(line.find(':') + 2));
    size_t at = line.find("Ordinal Base ");
    // 13 is the length of "Ordinal Base ", and stoul skips further blanks before the number.
    if (at != std::string::npos) base = static_cast<uint32_t>(std::stoul(line.substr(at + 13)));
    if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
      inNames = true;
      continue;
    }
    if (!inNames) continue;
    size_t open = line.find('['), close = line.find(']');
    // The first line without a bracket pair ends the table, so later bracketed output is not taken
    // for exports.
    if (open == std::string::npos || close == std::string::npos) {
      inNames = false;
      continue;
    }
    // "[   0] Name", or "[   0] +base[   1]  0000 Name" from newer binutils.
    uint32_t ordinal = static_cast<uint32_t>(std::stoul(line.substr(open + 1, close - open - 1))) + base;
    // In the older form, index 0 with base 1 gives ordinal 1. The number after "+base[" already
    // includes the base, so it replaces the sum instead of being added to it.
    size_t biased = line.find("+base[");
    if (biased != std::string::npos) ordinal = static_cast<uint32_t>(std::stoul(line.substr(biased + 6)));
    t.byOrdinal[ordinal] = line.substr(line.find_last_of(' ') + 1);
  }
  return t;
}

TEST(DrosmetSymbols, TheDllExportsTheNamesAtOrdinalsOneToThirteen) {
  // Both files are checked before the program runs, so a missing one is reported with the way to
  // get it rather than as a failed objdump.
  ASSERT_TRUE(std::filesystem::exists(DROSMET_DLL))
      << DROSMET_DLL << " is missing: the cross build makes it (./scripts/build windows)";
  ASSERT_TRUE(std::filesystem::exists(ZEL_MINGW_OBJDUMP))
      << ZEL_MINGW_OBJDUMP << " is missing: it comes with g++-mingw-w64-x86-64 (scripts/setup)";
  zeltest::RunResult r = zeltest::RunProgram({ZEL_MINGW_OBJDUMP, "-p", DROSMET_DLL}, {.joinOutput = true});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  DllTable t = ReadDll(r.out);
  std::map<uint32_t, std::string> expected;
  // The bound must equal the length of kExports. Comparing whole maps also catches a surplus
  // export or a shifted ordinal.
  for (uint32_t i = 0; i < 13; ++i) expected[i + 1] = kExports[i];
  EXPECT_EQ(t.byOrdinal, expected);
  // The platform's own libraries serve the Win32 calls.
  for (const char* dll : {"ADVAPI32.dll", "KERNEL32.dll", "USER32.dll"}) EXPECT_TRUE(t.imports.count(dll)) << dll;
}

}  // namespace
