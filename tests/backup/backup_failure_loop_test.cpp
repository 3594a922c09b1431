// Failure loops over a partition backup of C: and D: to E: on the default machine: the Nth heap
// allocation fails (every N until the run makes fewer), or the Nth write to a volume file fails
// with a full disk. No run may crash, report success over a missing or partial volume set, or
// leave volume files behind after it failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/backup/backup_test.h"

namespace backuptest {
namespace {

constexpr uint64_t kPiece = 65536;
constexpr int kMostAllocations = 5000;  // a loop never runs away
const char kKeys[] = "Enter Enter Enter";
const char kSucceeded[] = "Backup creation completed successfully.";
const char kFailed[] = "Backup failed\n";
const char kContinueLine[] = "Press any key to continue loading system\n";

// The BackupData.* files on E: with their sizes.
using VolumeSet = std::map<std::string, uint64_t>;

VolumeSet VolumeFiles(const ScratchMachine& m) {
  VolumeSet set;
  for (const auto& entry : std::filesystem::directory_iterator(m.HostPath('E', ""))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("BackupData.", 0) == 0) set[name] = entry.file_size();
  }
  return set;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Utf16(const std::string& ascii, bool terminated) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return terminated ? out + std::string(2, '\0') : out;
}

// How often the archive names each source object and the properties a restore needs.
std::map<std::string, size_t> Contents(const std::string& archive) {
  std::map<std::string, size_t> found;
  auto count = [&](const std::string& needle) {
    size_t n = 0;
    for (size_t at = archive.find(needle); at != std::string::npos; at = archive.find(needle, at + 1)) ++n;
    return n;
  };
  for (const std::string drive : {"C:", "D:"})
    found[drive] = count(std::string{static_cast<char>(drive.size() * 2), '\0'} + Utf16(drive, false));
  for (const std::string text : {"VolumeInfo", "Label", "SYSTEM", "DATA"}) found[text] = count(Utf16(text, true));
  return found;
}

Job PartitionsOfCAndD() {
  Job job;
  job.logicalDrives = {u"C:\\", u"D:\\"};
  return job;
}

struct Baseline {
  VolumeSet files;
  std::map<std::string, size_t> contents;
};

Baseline RunWithoutFaults() {
  ScratchMachine m;
  m.Schedule(PartitionsOfCAndD());
  const RunResult r = m.Boot(kKeys);
  Baseline b;
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(m.Screen().find(kSucceeded), std::string::npos);
  b.files = VolumeFiles(m);
  EXPECT_EQ(b.files.size(), 1u);
  b.contents = Contents(ReadAll(m.HostPath('E', "BackupData.001.xbk")));
  EXPECT_EQ(b.contents["C:"], 1u);
  EXPECT_EQ(b.contents["D:"], 1u);
  return b;
}

// What every faulted run must show, whatever the fault hit.
void ExpectNoBrokenSet(const ScratchMachine& m, const RunResult& r, const Baseline& baseline) {
  const std::string screen = m.Screen();
  SCOPED_TRACE("exit " + std::to_string(r.exitStatus) + "\n" + r.out + "\nscreen:\n" + screen);
  // A backup always leaves through the continue ending.
  ASSERT_EQ(r.exitStatus, 0);
  // Before the script is loaded the continue ending prompts nothing; after it, always.
  const std::string prompt = kContinueLine;
  if (!screen.empty()) {
    ASSERT_GE(screen.size(), prompt.size());
    EXPECT_EQ(screen.substr(screen.size() - prompt.size()), prompt);
  }
  const VolumeSet files = VolumeFiles(m);
  const bool succeeded = screen.find(kSucceeded) != std::string::npos;
  if (succeeded) {
    EXPECT_EQ(screen.find(kFailed), std::string::npos);
    EXPECT_EQ(files, baseline.files);
    if (files.count("BackupData.001.xbk") != 0) {
      EXPECT_EQ(Contents(ReadAll(m.HostPath('E', "BackupData.001.xbk"))), baseline.contents);
    }
    return;
  }
  EXPECT_TRUE(files.empty());
  const std::vector<std::string> events = m.Events();
  const bool firstFileMade =
      FindEvent(events, {"open \\??\\E:\\BackupData.001.xbk", "disp=5", "status=0x00000000"}) != -1;
  if (firstFileMade) {
    EXPECT_NE(screen.find(kFailed), std::string::npos);
  }
}

TEST(BackupFailureLoop, EveryFailingAllocationLeavesACompleteSetOrNone) {
  const Baseline baseline = RunWithoutFaults();
  ASSERT_FALSE(::testing::Test::HasFailure());
  int n = 1;
  int failedAfterTheFirstFile = 0;
  for (; n <= kMostAllocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
    ScratchMachine m;
    m.Schedule(PartitionsOfCAndD());
    m.AddFault("alloc * nth=" + std::to_string(n));
    const RunResult r = m.Boot(kKeys);
    const std::vector<std::string> events = m.Events();
    if (FindEvent(events, {" alloc fail "}) == -1) {
      // Fewer than n allocations: this is the run without a fault.
      EXPECT_EQ(VolumeFiles(m), baseline.files);
      EXPECT_NE(m.Screen().find(kSucceeded), std::string::npos);
      break;
    }
    ExpectNoBrokenSet(m, r, baseline);
    if (FindEvent(events, {"open \\??\\E:\\BackupData.001.xbk", "disp=5"}) != -1 &&
        m.Screen().find(kSucceeded) == std::string::npos)
      ++failedAfterTheFirstFile;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_LT(n, kMostAllocations);
  // The loop reached the engine and the volume file, not only the start-up.
  EXPECT_GT(n, 30);
  EXPECT_GT(failedAfterTheFirstFile, 0);
}

TEST(BackupFailureLoop, AFullDiskAtAnyWriteLeavesNoVolumeFile) {
  const Baseline baseline = RunWithoutFaults();
  ASSERT_EQ(baseline.files.size(), 1u);
  const uint64_t pieces = baseline.files.begin()->second / kPiece;
  ASSERT_GT(pieces, 4u);
  // The first writes, one in the middle and the last ones, then one past the end.
  for (const uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, pieces / 2, pieces - 1, pieces, pieces + 1}) {
    SCOPED_TRACE("write " + std::to_string(n) + " failing");
    ScratchMachine m;
    m.Schedule(PartitionsOfCAndD());
    m.AddFault("write \\??\\E:\\BackupData.00* nth=" + std::to_string(n) + " status=STATUS_DISK_FULL");
    const RunResult r = m.Boot(kKeys);
    ExpectNoBrokenSet(m, r, baseline);
    const std::string screen = m.Screen();
    if (n > pieces) {
      EXPECT_NE(screen.find(kSucceeded), std::string::npos);
      continue;
    }
    EXPECT_NE(screen.find("Can't write to backup file E:\\BackupData.001.xbk\n"
                          "Backup failed\n"
                          "Press any key to exit backup\n"),
              std::string::npos)
        << screen;
  }
}


// A file backup whose Nth allocation fails either ends as a backup that holds every listed file
// (or names the one it left out in a warning), or says it failed and leaves no volume file.
TEST(BackupFailureLoop, AFileBackupNeverCompletesWithoutItsFiles) {
  const std::vector<std::string> names = {"Data", "a.txt", "Sub", "b.txt"};
  Job job;
  job.opcode = u"FileBackup";
  job.logicalDrives = {u"C:\\"};
  job.roots = {Dir(u"C:\\", {Dir(u"Data", {File(u"a.txt"), Dir(u"Sub", {File(u"b.txt")})})})};
  auto prepare = [&](ScratchMachine& m) {
    for (const char* relative : {"Data\\a.txt", "Data\\Sub\\b.txt"}) {
      const std::string path = m.HostPath('C', relative);
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << relative;
    }
    m.Schedule(job);
  };
  int n = 1;
  for (; n <= kMostAllocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
    ScratchMachine m;
    prepare(m);
    m.AddFault("alloc * nth=" + std::to_string(n));
    const RunResult r = m.Boot(kKeys);
    const std::string screen = m.Screen();
    ASSERT_EQ(r.exitStatus, 0) << r.out << screen;
    const bool hit = FindEvent(m.Events(), {" alloc fail "}) != -1;
    const VolumeSet files = VolumeFiles(m);
    if (screen.find("Backup creation completed") != std::string::npos) {
      ASSERT_EQ(files.count("BackupData.001.fbk"), 1u) << screen;
      const std::string archive = ReadAll(m.HostPath('E', "BackupData.001.fbk"));
      // A file left out must be named in a warning, and then the backup is not "successful".
      for (const std::string& name : names) {
        if (archive.find(Utf16(name, false)) != std::string::npos) continue;
        const size_t warning = screen.find("WARNING: \"C:\\Data\\");
        EXPECT_TRUE(warning != std::string::npos && screen.find(name, warning) != std::string::npos)
            << name << "\n" << screen;
        EXPECT_EQ(screen.find(kSucceeded), std::string::npos) << screen;
      }
    } else {
      EXPECT_TRUE(files.empty()) << screen;
    }
    if (!hit || ::testing::Test::HasFailure()) break;
  }
  EXPECT_LT(n, kMostAllocations);
  EXPECT_GT(n, 10);
}

}  // namespace
}  // namespace backuptest
