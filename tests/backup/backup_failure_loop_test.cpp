// Failure loops over a partition backup of C: and D: to E:: the Nth heap allocation fails (every
// N until the run makes fewer), the Nth write to a volume file fails with a full disk, or the Nth
// read of a source fails with a device error (every N, on a machine with small sources). No run
// may crash, report success over a missing or partial volume set, leave volume files behind after
// it failed, or claim corruption for a fault that corrupted nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/backup/backup_test.h"
#include "tests/support/archive_reader.h"
#include "tests/support/failure_loop.h"

namespace backuptest {
namespace {

constexpr uint64_t kPiece = 65536;
constexpr uint64_t kMaxVolumeSize = 0x40000000;  // the native program's 1 GiB volume files
constexpr int kMostCalls = 5000;                 // a loop never runs away
const char kKeys[] = "Enter Enter Enter";
const char kSucceeded[] = "Backup creation completed successfully.";
const char kWithWarnings[] = "Backup creation completed with warnings.";
const char kFailed[] = "Backup failed\n";
const char kContinueLine[] = "Press any key to continue loading system\n";

// C: and D: of 1 MiB each (16 source reads each), so that a loop can fail every one of them.
const char kSmallSources[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=8MiB\n"
    "partition 0 start=2048 size=2048 type=0x07 primary active\n"
    "partition 0 size=2048 type=0x0C primary\n"
    "disk 1 size=64MiB\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=0 partition=2 label=DATA fs=FAT32\n"
    "volume E: disk=1 partition=1 label=BACKUP fs=NTFS\n"
    "value \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\" BootExecute REG_MULTI_SZ "
    "\"autocheck autochk *\"\n";
constexpr uint64_t kSmallReadsPerSource = 16;

// The run's screen must not claim corruption: no fault of these loops corrupts anything.
void ExpectNoCorruptionText(const std::string& screen, int n) {
  const std::string corruption = zeltest::CorruptionText(screen);
  EXPECT_TRUE(corruption.empty()) << "call " << n << " shows \"" << corruption << "\"";
}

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

// What the archive on E: holds, read back: the table's entries by name, each with its volume
// information and label, and the decoded data of each object.
struct Contents {
  std::vector<std::u16string> names;
  std::map<std::u16string, zeltest::Bytes> volumeInfo;
  std::map<std::u16string, zeltest::Bytes> labels;
  std::map<uint32_t, zeltest::Bytes> data;
  // The decoded data of the entry of that name.
  zeltest::Bytes DataOf(const std::u16string& name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    const auto found = data.find(static_cast<uint32_t>(at - names.begin()));
    return found == data.end() ? zeltest::Bytes() : found->second;
  }
};

Contents ReadBack(const ScratchMachine& m) {
  const std::vector<zeltest::Bytes> volumes = zeltest::ReadVolumeSet(m.HostPath('E', ""), "BackupData");
  const zeltest::ArchiveContents archive = zeltest::ReadArchive(volumes, kMaxVolumeSize, 0);
  Contents contents;
  for (const zeltest::StoredObject& object : zeltest::StoredObjects(archive)) {
    contents.names.push_back(object.name);
    contents.volumeInfo[object.name] = zeltest::FindProperty(object.properties, u"VolumeInfo");
    contents.labels[object.name] = zeltest::FindProperty(object.properties, u"Label");
  }
  contents.data = archive.data;
  return contents;
}

// The volume information's disk signature: 0xFFFFFFFF when the drive layout could not be read,
// which a failed allocation of the layout's buffer may cause in a run that goes on.
constexpr size_t kSignatureAt = 268;

// Whether a run's archive holds what the run without a fault stored.
::testing::AssertionResult SameContents(const Contents& got, const Contents& baseline) {
  if (got.names != baseline.names) return ::testing::AssertionFailure() << "other table entries";
  if (got.labels != baseline.labels) return ::testing::AssertionFailure() << "other labels";
  if (got.data != baseline.data) return ::testing::AssertionFailure() << "other data";
  for (const auto& [name, info] : baseline.volumeInfo) {
    zeltest::Bytes expected = info;
    const auto found = got.volumeInfo.find(name);
    if (found == got.volumeInfo.end()) return ::testing::AssertionFailure() << "no volume information";
    zeltest::Bytes actual = found->second;
    if (actual.size() >= kSignatureAt + 4 && expected.size() == actual.size() &&
        zeltest::Bytes(actual.begin() + kSignatureAt, actual.begin() + kSignatureAt + 4) ==
            zeltest::Bytes(4, 0xFF)) {
      std::copy(expected.begin() + kSignatureAt, expected.begin() + kSignatureAt + 4, actual.begin() + kSignatureAt);
    }
    if (actual != expected) return ::testing::AssertionFailure() << "other volume information";
  }
  return ::testing::AssertionSuccess();
}

struct Baseline {
  VolumeSet files;
  Contents contents;
};

Baseline RunWithoutFaults(const std::string& description = "") {
  ScratchMachine m(description);
  m.Schedule(Partitions({u"C:\\", u"D:\\"}));
  const RunResult r = m.Boot(kKeys);
  Baseline b;
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(m.Screen().find(kSucceeded), std::string::npos) << m.Screen();
  b.files = VolumeFiles(m);
  EXPECT_EQ(b.files.size(), 1u);
  b.contents = ReadBack(m);
  EXPECT_EQ(b.contents.labels[u"C:"], zeltest::Utf16Bytes(u"SYSTEM", true));
  EXPECT_EQ(b.contents.labels[u"D:"], zeltest::Utf16Bytes(u"DATA", true));
  EXPECT_FALSE(b.contents.volumeInfo[u"C:"].empty());
  EXPECT_FALSE(b.contents.volumeInfo[u"D:"].empty());
  // Each partition's data is the bytes of its volume on the disk image.
  for (const char letter : {'C', 'D'}) {
    EXPECT_TRUE(b.contents.DataOf(std::u16string{static_cast<char16_t>(letter), u':'}) == m.VolumeBytes(letter))
        << letter << ": the archive does not hold the partition's bytes";
  }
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
      EXPECT_TRUE(SameContents(ReadBack(m), baseline.contents)) << "against the run without a fault";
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
  int failedAfterTheFirstFile = 0;
  const int last = zeltest::ForEachFailingCall(kMostCalls, [&](int n) {
    ScratchMachine m;
    m.Schedule(Partitions({u"C:\\", u"D:\\"}));
    m.AddFault("alloc * nth=" + std::to_string(n));
    const RunResult r = m.Boot(kKeys);
    const std::vector<std::string> events = m.Events();
    if (!zeltest::AllocationFailed(events)) {
      // Fewer than n allocations: this is the run without a fault.
      EXPECT_EQ(VolumeFiles(m), baseline.files);
      EXPECT_NE(m.Screen().find(kSucceeded), std::string::npos);
      return false;
    }
    ExpectNoBrokenSet(m, r, baseline);
    ExpectNoCorruptionText(m.Screen(), n);
    if (FindEvent(events, {"open \\??\\E:\\BackupData.001.xbk", "disp=5"}) != -1 &&
        m.Screen().find(kSucceeded) == std::string::npos)
      ++failedAfterTheFirstFile;
    return true;
  });
  EXPECT_LT(last, kMostCalls);
  // The loop reached the engine and the volume file, not only the start-up.
  EXPECT_GT(last, 30);
  EXPECT_GT(failedAfterTheFirstFile, 0);
}

// The first writes, one in the middle and the last ones of the default machine's backup.
TEST(BackupFailureLoop, AFullDiskAtAnyWriteLeavesNoVolumeFile) {
  const Baseline baseline = RunWithoutFaults();
  ASSERT_EQ(baseline.files.size(), 1u);
  const uint64_t pieces = baseline.files.begin()->second / kPiece;
  ASSERT_GT(pieces, 4u);
  for (const uint64_t n : {uint64_t{1}, uint64_t{2}, uint64_t{3}, pieces / 2, pieces - 1, pieces, pieces + 1}) {
    SCOPED_TRACE("write " + std::to_string(n) + " failing");
    ScratchMachine m;
    m.Schedule(Partitions({u"C:\\", u"D:\\"}));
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

// Every write of a small backup, up to one past the last.
TEST(BackupFailureLoop, EveryFailingWriteOfASmallBackupLeavesNoVolumeFile) {
  const Baseline baseline = RunWithoutFaults(kSmallSources);
  ASSERT_EQ(baseline.files.size(), 1u);
  const uint64_t pieces = baseline.files.begin()->second / kPiece;
  const int last = zeltest::ForEachFailingCall(kMostCalls, [&](int n) {
    ScratchMachine m(kSmallSources);
    m.Schedule(Partitions({u"C:\\", u"D:\\"}));
    m.AddFault("write \\??\\E:\\BackupData.00* nth=" + std::to_string(n) + " status=STATUS_DISK_FULL");
    const RunResult r = m.Boot(kKeys);
    ExpectNoBrokenSet(m, r, baseline);
    const std::string screen = m.Screen();
    ExpectNoCorruptionText(screen, n);
    if (static_cast<uint64_t>(n) > pieces) {
      EXPECT_NE(screen.find(kSucceeded), std::string::npos) << screen;
      return false;
    }
    EXPECT_NE(screen.find("Can't write to backup file E:\\BackupData.001.xbk\n"
                          "Backup failed\n"
                          "Press any key to exit backup\n"),
              std::string::npos)
        << screen;
    return true;
  });
  EXPECT_EQ(static_cast<uint64_t>(last), pieces + 1);
}

// Every read of the sources of a small backup: the backup goes on, names the source and the
// offset it could not read in a warning, and completes with warnings; the set is sound and
// every object's data but the one that lost a piece is as in the run without a fault.
TEST(BackupFailureLoop, EveryFailingSourceReadIsAWarningNamingTheSource) {
  const Baseline baseline = RunWithoutFaults(kSmallSources);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const int last = zeltest::ForEachFailingCall(kMostCalls, [&](int n) {
    ScratchMachine m(kSmallSources);
    m.Schedule(Partitions({u"C:\\", u"D:\\"}));
    m.AddFault("read \\??\\?: nth=" + std::to_string(n) + " status=STATUS_IO_DEVICE_ERROR");
    const RunResult r = m.Boot(kKeys);
    const std::string screen = m.Screen();
    ExpectNoCorruptionText(screen, n);
    const uint64_t reads = 2 * kSmallReadsPerSource;
    if (static_cast<uint64_t>(n) > reads) {
      ExpectNoBrokenSet(m, r, baseline);
      EXPECT_NE(screen.find(kSucceeded), std::string::npos) << screen;
      return false;
    }
    EXPECT_EQ(r.exitStatus, 0) << r.out;
    EXPECT_TRUE(screen.size() >= std::strlen(kContinueLine) &&
                screen.compare(screen.size() - std::strlen(kContinueLine), std::string::npos, kContinueLine) == 0)
        << screen;
    const bool onC = static_cast<uint64_t>(n) <= kSmallReadsPerSource;
    char warning[128];
    std::snprintf(warning, sizeof warning, "WARNING: \"%s\": can't read data, Offset=0x0 %x, Length=0x10000 (",
                  onC ? "C:" : "D:", static_cast<unsigned>(((n - 1) % kSmallReadsPerSource) * kPiece));
    EXPECT_NE(screen.find(warning), std::string::npos) << warning << "\n" << screen;
    EXPECT_NE(screen.find(kWithWarnings), std::string::npos) << screen;
    EXPECT_EQ(screen.find(kSucceeded), std::string::npos) << screen;
    EXPECT_EQ(VolumeFiles(m), baseline.files);
    const Contents contents = ReadBack(m);
    EXPECT_EQ(contents.names, baseline.contents.names);
    EXPECT_EQ(contents.labels, baseline.contents.labels);
    EXPECT_EQ(contents.volumeInfo, baseline.contents.volumeInfo);
    const std::u16string other = onC ? u"D:" : u"C:";
    EXPECT_TRUE(contents.DataOf(other) == baseline.contents.DataOf(other)) << "the source that read well differs";
    return true;
  });
  EXPECT_EQ(static_cast<uint64_t>(last), 2 * kSmallReadsPerSource + 1);
}

// A file backup whose Nth allocation fails either ends as a backup that holds every listed file
// (or names the one it left out in a warning), or says it failed and leaves no volume file.
TEST(BackupFailureLoop, AFileBackupNeverCompletesWithoutItsFiles) {
  const std::vector<std::u16string> listed = {u"C:\\Data", u"C:\\Data\\a.txt", u"C:\\Data\\Sub",
                                              u"C:\\Data\\Sub\\b.txt"};
  Job job;
  job.opcode = u"FileBackup";
  job.logicalDrives = {u"C:\\"};
  job.roots = {Dir(u"C:\\", {Dir(u"Data", {File(u"a.txt"), Dir(u"Sub", {File(u"b.txt")})})})};
  auto prepare = [&](ScratchMachine& m) {
    for (const char* relative : {"Data\\a.txt", "Data\\Sub\\b.txt"}) {
      m.WriteFile('C', relative, zeltest::Bytes(relative, relative + std::strlen(relative)));
    }
    m.Schedule(job);
  };
  const int last = zeltest::ForEachFailingCall(kMostCalls, [&](int n) {
    ScratchMachine m;
    prepare(m);
    m.AddFault("alloc * nth=" + std::to_string(n));
    const RunResult r = m.Boot(kKeys);
    const std::string screen = m.Screen();
    EXPECT_EQ(r.exitStatus, 0) << r.out << screen;
    ExpectNoCorruptionText(screen, n);
    const bool hit = zeltest::AllocationFailed(m.Events());
    const VolumeSet files = VolumeFiles(m);
    if (screen.find("Backup creation completed") != std::string::npos) {
      EXPECT_EQ(files.count("BackupData.001.fbk"), 1u) << screen;
      const zeltest::ArchiveContents archive = zeltest::ReadArchive(
          zeltest::ReadVolumeSet(m.HostPath('E', ""), "BackupData", true), kMaxVolumeSize, 0);
      std::vector<std::u16string> stored;
      if (!archive.views.empty())
        for (const zeltest::TableEntry& e : archive.views[0].entries) stored.push_back(e.fullName);
      // A file left out must be named in a warning (itself, or a folder above it that was left
      // out), and then the backup is not "successful".
      for (const std::u16string& name : listed) {
        if (std::find(stored.begin(), stored.end(), name) != stored.end()) continue;
        bool named = false;
        for (std::string shown(name.begin(), name.end()); !named && shown.size() > 3;
             shown.resize(shown.rfind('\\'))) {
          named = screen.find("WARNING: \"" + shown + "\"") != std::string::npos;
        }
        EXPECT_TRUE(named) << std::string(name.begin(), name.end()) << "\n" << screen;
        EXPECT_EQ(screen.find(kSucceeded), std::string::npos) << screen;
      }
    } else {
      EXPECT_TRUE(files.empty()) << screen;
    }
    return hit;
  });
  EXPECT_LT(last, kMostCalls);
  EXPECT_GT(last, 10);
}

}  // namespace
}  // namespace backuptest
