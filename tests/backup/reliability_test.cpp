// Backup runs that a hostile or careless user can bring about: each ends with a word that names
// what went wrong, and no partial volume file is left unnamed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"
#include "tests/backup/backup_test.h"
#include "tests/support/text.h"

namespace backuptest {
namespace {

const char kKeys[] = "Enter Enter Enter";

struct HostFile {
  char letter;
  std::string relative;
  std::string content;
};

struct ReliabilityCase {
  const char* name;
  Job job;
  std::vector<std::string> faults;
  std::vector<HostFile> files;        // made on the machine before the boot
  std::vector<std::string> screen;    // texts the boot screen shows, in this order
  std::vector<std::string> absent;    // texts it must not show
  std::vector<std::string> leftOnE;   // files on E: afterwards
  std::vector<std::string> goneFromE;
  std::vector<std::string> objectsOnce = {};  // object names BackupData.001.xbk holds exactly once
};

// An object name as the object table holds it: its length in bytes (16 bits), then UTF-16LE.
std::string CountedName(const std::string& ascii) {
  std::string out{static_cast<char>(ascii.size() * 2), '\0'};
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

class BackupReliability : public ::testing::TestWithParam<ReliabilityCase> {};

TEST_P(BackupReliability, EndsWithAWordAndNamesWhatIsLeft) {
  const ReliabilityCase& c = GetParam();
  ScratchMachine m;
  for (const HostFile& f : c.files) {
    const std::string path = m.HostPath(f.letter, f.relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << f.content;
  }
  m.Schedule(c.job);
  for (const std::string& rule : c.faults) m.AddFault(rule);
  const RunResult r = m.Boot(kKeys);
  const std::string screen = m.Screen();
  SCOPED_TRACE(screen);
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  size_t at = 0;
  for (const std::string& text : c.screen) {
    at = screen.find(text, at);
    ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << text;
    at += text.size();
  }
  for (const std::string& text : c.absent) EXPECT_EQ(screen.find(text), std::string::npos) << text;
  const std::string ending = "Press any key to continue loading system\n";
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
  for (const std::string& file : c.leftOnE) EXPECT_TRUE(m.Exists('E', file)) << file;
  for (const std::string& file : c.goneFromE) EXPECT_FALSE(m.Exists('E', file)) << file;
  if (c.objectsOnce.empty()) return;
  std::ifstream in(m.HostPath('E', "BackupData.001.xbk"), std::ios::binary);
  const std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string& name : c.objectsOnce) EXPECT_EQ(zeltest::Occurrences(archive, CountedName(name)), 1u) << name;
}

Job FilesOfC(std::vector<jobscript::FsNode> tree) {
  Job job;
  job.opcode = u"FileBackup";
  job.logicalDrives = {u"C:\\"};
  job.roots = {Dir(u"C:\\", std::move(tree))};
  return job;
}

const std::string kFirstFile = "BackupData.001.xbk";
const std::string kDiskFullAtTen = "write \\??\\E:\\BackupData.001.xbk nth=10 status=STATUS_DISK_FULL";
const std::string kWriteFailed = "Can't write to backup file E:\\BackupData.001.xbk\n";
const std::string kNotRemoved = "Cannot remove incomplete backup file E:\\BackupData.001.xbk\n";
const std::string kFailed = "Backup failed\n";
const std::string kNoMemory = "ERROR: Failed to allocate memory.\n";
const std::string kSucceeded = "Backup creation completed successfully.";
const std::string kPreparing = "Preparing backup source, please wait...\n";
const std::string kContinue = "Press any key to continue loading system\n";
// With "\??\C:\Data\" in front the NT path is 262 characters, longer than 259.
const std::u16string kLongName(250, u'n');

INSTANTIATE_TEST_SUITE_P(
    Table, BackupReliability,
    ::testing::Values(
        // The clean-up after a full disk cannot delete, or cannot even open, the partial file.
        ReliabilityCase{"CleanUpCannotDelete", Partitions({u"C:\\", u"D:\\"}),
                        {kDiskFullAtTen, "delete \\??\\E:\\BackupData.001.xbk status=STATUS_ACCESS_DENIED"}, {},
                        {kWriteFailed + kNotRemoved + kFailed + "Press any key to exit backup\n"}, {kSucceeded},
                        {kFirstFile}, {}},
        // The first open is the attribute change, the second the creation, the third the removal.
        ReliabilityCase{"CleanUpCannotOpen", Partitions({u"C:\\", u"D:\\"}),
                        {kDiskFullAtTen, "open \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_ACCESS_DENIED"}, {},
                        {kWriteFailed + kNotRemoved + kFailed}, {kSucceeded}, {kFirstFile}, {}},
        ReliabilityCase{"CleanUpRemovesWhatItCan", Partitions({u"C:\\", u"D:\\"}), {kDiskFullAtTen}, {},
                        {kWriteFailed + kFailed}, {kNotRemoved, kSucceeded}, {}, {kFirstFile}},
        ReliabilityCase{"PathTooLong", FilesOfC({Dir(u"Data", {File(u"a.txt"), File(kLongName)})}), {},
                        {{'C', "Data/a.txt", "a"}},
                        {"WARNING: \"C:\\Data\\" + std::string(kLongName.begin(), kLongName.end()) +
                             "\": path too long and can't be backuped.\n",
                         "Backup creation completed with warnings."},
                        {kSucceeded}, {"BackupData.001.fbk"}, {}},
        // Allocations after the confirmation: the two work buffers, the engine handle, the
        // volume-file names.
        ReliabilityCase{"NoMemoryForTheWorkBuffers", Partitions({u"C:\\", u"D:\\"}), {"alloc * nth=21"}, {},
                        {"Press Esc to exit or any other key to continue\n" + kNoMemory + kFailed}, {kSucceeded}, {},
                        {kFirstFile}},
        ReliabilityCase{"NoMemoryForTheEngine", Partitions({u"C:\\", u"D:\\"}), {"alloc * nth=25"}, {},
                        {"Preparing backup source, please wait...\n" + kNoMemory + kFailed}, {kSucceeded}, {},
                        {kFirstFile}},
        ReliabilityCase{"NoMemoryForTheVolumeFileNames", Partitions({u"C:\\", u"D:\\"}), {"alloc * nth=43"}, {},
                        {"Preparing backup source, please wait...\n", kNoMemory + kFailed}, {kSucceeded}, {},
                        {kFirstFile}},
        // An image of the target would read its own growing volume files.
        ReliabilityCase{"TargetAsSource", Partitions({u"C:\\", u"E:\\"}), {}, {},
                        {kPreparing + "Cannot backup the target drive E:\n" + kContinue}, {kSucceeded}, {},
                        {kFirstFile}},
        ReliabilityCase{"DriveHoldingTheTarget", WholeDrives({u"Hard Disk 1"}), {}, {},
                        {kPreparing + "Cannot backup the target drive PHYSICALDRIVE1\n" + kContinue}, {kSucceeded},
                        {}, {kFirstFile}},
        ReliabilityCase{"SourceListedTwice", Partitions({u"C:\\", u"D:\\", u"c:\\"}), {}, {}, {kSucceeded}, {}, {kFirstFile},
                        {}, {"C:", "D:"}},
        ReliabilityCase{"LowerCaseLetters", Partitions({u"c:\\", u"d:\\"}), {}, {}, {kSucceeded}, {"WARNING"}, {kFirstFile},
                        {}, {"C:", "D:"}},
        // The set this backup replaced had three files; the file backup's own set stays.
        ReliabilityCase{"ReplacedSetLosesItsFollowers", Partitions({u"C:\\"}), {},
                        {{'E', kFirstFile, "old"}, {'E', "BackupData.002.xbn", "old"}, {'E', "BackupData.003.xbn", "old"},
                         {'E', "BackupData.001.fbk", "old"}, {'E', "BackupData.002.fbn", "old"}},
                        {kSucceeded}, {"Cannot remove"}, {kFirstFile, "BackupData.001.fbk", "BackupData.002.fbn"},
                        {"BackupData.002.xbn", "BackupData.003.xbn"}},
        // Without a first file there was no set to replace: nothing else is touched.
        ReliabilityCase{"FollowersWithoutAReplacedSet", Partitions({u"C:\\"}), {}, {{'E', "BackupData.002.xbn", "old"}},
                        {kSucceeded}, {}, {kFirstFile, "BackupData.002.xbn"}, {}},
        ReliabilityCase{"FollowerThatCannotBeRemoved", Partitions({u"C:\\"}),
                        {"delete \\??\\E:\\BackupData.003.xbn status=STATUS_ACCESS_DENIED"},
                        {{'E', kFirstFile, "old"}, {'E', "BackupData.002.xbn", "old"}, {'E', "BackupData.003.xbn", "old"}},
                        {kSucceeded, "Cannot remove old backup file E:\\BackupData.003.xbn\n"}, {},
                        {kFirstFile, "BackupData.003.xbn"}, {"BackupData.002.xbn"}}),
    [](const ::testing::TestParamInfo<ReliabilityCase>& info) { return std::string(info.param.name); });

// ---- whole drives to their last byte ------------------------------------------------------------

struct DriveLengthCase {
  const char* name;
  std::string extraDisks;  // description lines after the default machine's
  std::u16string drive;
  uint64_t bytes;          // how far the drive is read
};

class WholeDriveLength : public ::testing::TestWithParam<DriveLengthCase> {};

// The end of the furthest raw read of the drive.
uint64_t ReadUpTo(const std::vector<std::string>& events, const std::string& device) {
  uint64_t end = 0;
  const std::string marker = " read " + device + " off=";
  for (const std::string& e : events) {
    const size_t at = e.find(marker);
    if (at == std::string::npos) continue;
    const size_t len = e.find(" len=", at);
    const uint64_t offset = std::stoull(e.substr(at + marker.size(), len - at - marker.size()), nullptr, 16);
    const uint64_t length = std::stoull(e.substr(len + 5), nullptr, 16);
    end = std::max(end, offset + length);
  }
  return end;
}

TEST_P(WholeDriveLength, IsImagedToItsLastByte) {
  const DriveLengthCase& c = GetParam();
  ScratchMachine m(ntsim::DefaultDescriptionText() + c.extraDisks);
  Job job;
  job.opcode = u"PhysDriveBackup";
  job.physDrives = {c.drive};
  m.Schedule(job);
  const RunResult r = m.Boot(kKeys);
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(m.Screen().find(kSucceeded), std::string::npos) << m.Screen();
  const std::string digit(1, static_cast<char>(c.drive.back()));
  EXPECT_EQ(ReadUpTo(m.Events(), "\\??\\PHYSICALDRIVE" + digit), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WholeDriveLength,
    ::testing::Values(
        // 64 MiB is 8 whole cylinders and 1,306,624 bytes more, inside D:.
        DriveLengthCase{"PartialLastCylinder", "", u"Hard Disk 0", 64ull << 20},
        // Under one cylinder (8,225,280 bytes): the geometry gives none.
        DriveLengthCase{"SmallerThanACylinder",
                        "disk 2 size=4MiB\npartition 2 start=2048 size=rest type=0x07 primary\n", u"Hard Disk 2",
                        4ull << 20}),
    [](const ::testing::TestParamInfo<DriveLengthCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace backuptest
