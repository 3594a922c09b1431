// Backups at the limits the native program keeps: the longest file path it backs up, and the
// progress figures of a partition larger than 32-bit arithmetic of its percent would hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/backup/backup_test.h"
#include "tests/support/text.h"

namespace backuptest {
namespace {

// A name as the object table holds it: its length in bytes (16 bits, little-endian), then UTF-16LE.
std::string TableName(const std::string& ascii) {
  const size_t bytes = ascii.size() * 2;
  std::string out{static_cast<char>(bytes & 0xFF), static_cast<char>(bytes >> 8)};
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// "\??\C:\Data\" and a name: the full NT path of a listed file holds at most 259 characters.
TEST(BackupLimits, AFilePathOfExactly259CharactersIsBackedUp) {
  const std::string prefix = "\\??\\C:\\Data\\";
  const std::string longest(259 - prefix.size(), 'L');
  const std::string tooLong(260 - prefix.size(), 'T');
  ScratchMachine m;
  for (const std::string& name : {longest, tooLong}) {
    const std::string path = m.HostPath('C', "Data\\" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << name.substr(0, 1);
  }
  Job job;
  job.opcode = u"FileBackup";
  job.logicalDrives = {u"C:\\"};
  job.roots = {Dir(u"C:\\", {Dir(u"Data", {File(std::u16string(longest.begin(), longest.end())),
                                           File(std::u16string(tooLong.begin(), tooLong.end()))})})};
  m.Schedule(job);
  const RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  // Only the file one character longer is warned about, so the run ends with warnings.
  EXPECT_EQ(screen.find(longest), std::string::npos) << screen;
  EXPECT_NE(screen.find("WARNING: \"C:\\Data\\" + tooLong + "\""), std::string::npos) << screen;
  EXPECT_NE(screen.find("Backup creation completed with warnings."), std::string::npos) << screen;
  const std::string archive = zeltest::ReadHostText(m.HostPath('E', "BackupData.001.fbk"));
  ASSERT_FALSE(archive.empty());
  EXPECT_NE(archive.find(TableName(longest)), std::string::npos);
  // One character more is past the path buffer: that file is left out.
  EXPECT_EQ(archive.find(TableName(tooLong)), std::string::npos);
}

// C: of the default machine holds 64 MiB: far past the 43 MB at which percent * 100 leaves
// 32 bits.
TEST(BackupLimits, TheFiguresOfA64MiBPartitionOnlyGrowToAHundred) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"C:\\"};
  m.Schedule(job);
  const RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  std::vector<int> figures;
  const std::regex line("\r +([0-9]+)% completed ");
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), line); it != std::sregex_iterator(); ++it)
    figures.push_back(std::stoi((*it)[1].str()));
  ASSERT_GT(figures.size(), 50u) << screen;
  for (size_t i = 1; i < figures.size(); ++i) EXPECT_GE(figures[i], figures[i - 1]) << i;
  EXPECT_EQ(figures.back(), 100);
  EXPECT_NE(screen.find("Backup creation completed successfully."), std::string::npos) << screen;
}

}  // namespace
}  // namespace backuptest
