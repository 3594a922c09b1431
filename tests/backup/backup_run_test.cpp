// Whole backup runs on the default machine: partitions, a whole drive, a file tree, a recorder
// target, the user's Esc, and failures after the first volume file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "native/env/env.h"
#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/ntsim.h"
#include "tests/backup/backup_test.h"
#include "tests/support/archive_reader.h"

namespace backuptest {
namespace {

constexpr uint64_t kPiece = 65536;

constexpr uint64_t kMaxVolumeSize = 0x40000000;  // the native program's 1 GiB volume files

// The objects of the archive BackupData.* on E:, read back with every check of the reader.
std::vector<zeltest::StoredObject> ArchiveOnE(const ScratchMachine& m, bool fileArchive = false) {
  return zeltest::StoredObjects(
      zeltest::ReadArchive(zeltest::ReadVolumeSet(m.HostPath('E', ""), "BackupData", fileArchive), kMaxVolumeSize, 0));
}

std::vector<std::u16string> Names(const std::vector<zeltest::StoredObject>& objects) {
  std::vector<std::u16string> names;
  for (const zeltest::StoredObject& o : objects) names.push_back(o.name);
  return names;
}

zeltest::Bytes Ascii(const std::string& text) { return zeltest::Bytes(text.begin(), text.end()); }

void ExpectLockedOnceAfterTheFirstFile(const ScratchMachine& m, const std::string& firstFile,
                                       const std::vector<std::string>& locked, const std::vector<std::string>& spared) {
  const std::vector<std::string> events = m.Events();
  const int created = FindEvent(events, {"open \\??\\E:\\" + firstFile, "disp=5"});
  ASSERT_NE(created, -1);
  for (const std::string& v : locked) {
    SCOPED_TRACE(v);
    EXPECT_EQ(CountEvents(events, {"fsctl \\??\\" + v + " 0x90018"}), 1);
    EXPECT_EQ(CountEvents(events, {"fsctl \\??\\" + v + " 0x90020"}), 1);
    const int lock = FindEvent(events, {"fsctl \\??\\" + v + " 0x90018"});
    EXPECT_GT(lock, created);
    // No raw read of any source happens before the volumes are dismounted.
    const int firstRead = FindEvent(events, {"read \\??\\"});
    EXPECT_GT(firstRead, lock);
  }
  for (const std::string& v : spared) {
    SCOPED_TRACE(v);
    EXPECT_EQ(CountEvents(events, {"fsctl \\??\\" + v + " 0x90018"}), 0);
    EXPECT_EQ(CountEvents(events, {"fsctl \\??\\" + v + " 0x90020"}), 0);
  }
}

TEST(BackupRun, PartitionsOfTheDefaultMachineGoIntoOneVolumeFileOnE) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"C:\\", u"D:\\"};
  m.Schedule(job);
  RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  EXPECT_NE(screen.find("This program will backup previously selected partition(s) to Partition E:\n"), std::string::npos);
  EXPECT_NE(screen.find("Backup creation completed successfully."), std::string::npos);
  EXPECT_EQ(screen.find("remove disk"), std::string::npos);
  EXPECT_EQ(screen.substr(screen.size() - 41), "Press any key to continue loading system\n");
  const uint64_t size = m.Size('E', "BackupData.001.xbk");
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size % kPiece, 0u);
  EXPECT_FALSE(m.Exists('E', "BackupData.002.xbn"));
  ExpectLockedOnceAfterTheFirstFile(m, "BackupData.001.xbk", {"C:", "D:"}, {"E:", "F:"});
  // Each partition is an object with its volume information and label, holding its bytes.
  const std::vector<zeltest::StoredObject> objects = ArchiveOnE(m);
  for (const auto& [letter, label] : {std::pair<char, std::u16string>{'C', u"SYSTEM"}, {'D', u"DATA"}}) {
    SCOPED_TRACE(letter);
    const zeltest::StoredObject* o = zeltest::FindObject(objects, {static_cast<char16_t>(letter), u':'});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(zeltest::FindProperty(o->properties, u"Label"), zeltest::Utf16Bytes(label, true));
    bool found = false;
    zeltest::FindProperty(o->properties, u"VolumeInfo", &found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(o->data == m.VolumeBytes(letter)) << "the partition's bytes";
  }
}

TEST(BackupRun, AWholeDriveCarriesItsDriveInfo) {
  ScratchMachine m;
  Job job;
  job.opcode = u"PhysDriveBackup";
  job.physDrives = {u"Hard Disk 0"};
  m.Schedule(job);
  RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(m.Screen().find("previously selected drive(s) to Partition E:\n"), std::string::npos);
  EXPECT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos);
  EXPECT_EQ(m.Size('E', "BackupData.001.xbk") % kPiece, 0u);
  ExpectLockedOnceAfterTheFirstFile(m, "BackupData.001.xbk", {"C:", "D:"}, {"E:"});
  const std::vector<zeltest::StoredObject> objects = ArchiveOnE(m);
  const zeltest::StoredObject* drive = zeltest::FindObject(objects, u"PHYSICALDRIVE0");
  ASSERT_NE(drive, nullptr) << "objects: " << objects.size();
  // The stored record: RecordSize 40 + 4 slots x 32, then the geometry of a 64 MiB disk.
  const zeltest::Bytes info = zeltest::FindProperty(drive->properties, u"DriveInfo");
  const zeltest::Bytes head = {0xA8, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(info.size(), 0xA8u);
  EXPECT_TRUE(zeltest::Bytes(info.begin(), info.begin() + 16) == head);
  // The drive's bytes to its last one: all 64 MiB, not only the 8 whole cylinders of 255 x 63
  // sectors that its geometry gives.
  const zeltest::Bytes image = zeltest::ReadHostFile(m.Dir() + "/disks/PHYSICALDRIVE0.img");
  ASSERT_EQ(image.size(), 64ull << 20);
  ASSERT_EQ(drive->data.size(), image.size());
  EXPECT_TRUE(drive->data == image);
}

// A tree with nested folders, an empty file, read-only and hidden files, and a listed file
// that does not exist.
TEST(BackupRun, AFileBackupNamesItsFilesAndDismountsNothing) {
  ScratchMachine m;
  auto put = [&](const std::string& relative, const std::string& text) {
    std::string path = m.HostPath('C', relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  };
  put("Data\\a.txt", "alpha");
  put("Data\\empty.txt", "");
  put("Data\\Sub\\Deep\\b.txt", std::string(100000, 'b'));
  put("Data\\ro.txt", "read only");
  put("Data\\hidden.txt", "hidden");
  {
    std::string error;
    ASSERT_TRUE(ntsim::Attach(m.Dir(), error)) << error;
    EXPECT_EQ(EnvFileSetAttributesW(u"\\??\\C:\\Data\\ro.txt", 0x01), 0);
    EXPECT_EQ(EnvFileSetAttributesW(u"\\??\\C:\\Data\\hidden.txt", 0x02), 0);
    ntsim::Detach();
  }
  Job job;
  job.opcode = u"FileBackup";
  job.logicalDrives = {u"C:\\"};
  job.roots = {Dir(u"C:\\", {Dir(u"Data", {File(u"a.txt"), File(u"empty.txt"), File(u"missing.txt"),
                                          Dir(u"Sub", {Dir(u"Deep", {File(u"b.txt")})}), File(u"ro.txt"),
                                          File(u"hidden.txt")})})};
  m.Schedule(job);
  RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  EXPECT_NE(screen.find("previously selected file(s) to Partition E:\n"), std::string::npos);
  EXPECT_NE(screen.find("missing.txt"), std::string::npos) << screen;
  // The missing file is the engine's warning; the rest is backed up.
  EXPECT_NE(screen.find("Backup creation completed with warnings."), std::string::npos) << screen;
  EXPECT_FALSE(m.Exists('E', "BackupData.001.xbk"));
  EXPECT_EQ(m.Size('E', "BackupData.001.fbk") % kPiece, 0u);
  EXPECT_GT(m.Size('E', "BackupData.001.fbk"), 0u);
  EXPECT_EQ(CountEvents(m.Events(), {"fsctl", "0x90018"}), 0);
  EXPECT_EQ(CountEvents(m.Events(), {"fsctl", "0x90020"}), 0);
  // The object table lists its root, then each directory before its contents, in script order,
  // each entry below its parent; the missing file is not there. Every file holds its bytes.
  const std::vector<zeltest::StoredObject> objects = ArchiveOnE(m, true);
  const std::vector<std::u16string> expected = {
      u"\\", u"C:\\", u"C:\\Data", u"C:\\Data\\a.txt", u"C:\\Data\\empty.txt", u"C:\\Data\\Sub", u"C:\\Data\\Sub\\Deep",
      u"C:\\Data\\Sub\\Deep\\b.txt", u"C:\\Data\\ro.txt", u"C:\\Data\\hidden.txt"};
  EXPECT_EQ(Names(objects), expected);
  const std::pair<const char16_t*, zeltest::Bytes> files[] = {
      {u"C:\\Data\\a.txt", Ascii("alpha")},
      {u"C:\\Data\\empty.txt", {}},
      {u"C:\\Data\\Sub\\Deep\\b.txt", Ascii(std::string(100000, 'b'))},
      {u"C:\\Data\\ro.txt", Ascii("read only")},
      {u"C:\\Data\\hidden.txt", Ascii("hidden")}};
  for (const auto& [name, bytes] : files) {
    const zeltest::StoredObject* o = zeltest::FindObject(objects, name);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->data == bytes) << std::string(o->name.begin(), o->name.end());
  }
  // The sources are untouched and the script is gone.
  EXPECT_TRUE(m.Exists('C', "Data\\ro.txt"));
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
}

TEST(BackupRun, EscAtTheConfirmationWritesNothing) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"C:\\"};
  m.Schedule(job);
  RunResult r = m.Boot("Esc Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(m.Screen(),
            "\nZELMORAN System Backup\nBackup mode\n\nGetting drive layout information, please wait...\n"
            "This program will backup previously selected partition(s) to Partition E:\n"
            "Press Esc to exit or any other key to continue\nPress any key to continue loading system\n");
  EXPECT_FALSE(m.Exists('E', "BackupData.001.xbk"));
}

// Recording discs comes later: a recorder target is opened and shown, its sources are
// dismounted, and the recording reports itself aborted.
TEST(BackupRun, ARecorderTargetIsOpenedShownAndRecorded) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"C:\\"};
  job.drive = u"F:\\";
  m.Schedule(job, "F:");
  RunResult r = m.Boot("Enter Esc Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  const std::string head =
      "\nZELMORAN System Backup\nBackup mode\n\nGetting drive layout information, please wait...\n"
      "This program will backup previously selected partition(s) to Recorder F:\n"
      "Press Esc to exit or any other key to continue\n"
      "Device vendor: |ZELSIM  | Device model: |DVD-RW SIM      | Firmware: |1.00|\n"
      "Preparing backup source, please wait...\n"
      "Media type DVD-R\nRecording partition image(s) to disk 1\n";
  const std::string tail = "Backup completed\nPlease, remove disk from the recorder\nPress any key to continue loading system\n";
  EXPECT_EQ(screen.substr(0, head.size()), head) << screen;
  ASSERT_GE(screen.size(), tail.size());
  EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail) << screen;
  const std::vector<std::string> events = m.Events();
  EXPECT_EQ(CountEvents(events, {"recorder open F: status=0x00000000"}), 1);
  EXPECT_EQ(CountEvents(events, {"fsctl \\??\\C: 0x90018"}), 1);
  EXPECT_EQ(CountEvents(events, {"fsctl \\??\\F:", "0x90018"}), 0);
  std::string debug;
  ntsim::ReadFileText(m.Dir() + "/logs/debug.log", debug);
  EXPECT_NE(debug.find("Opened drive F:\n"), std::string::npos);
  EXPECT_NE(debug.find("capability flags 0x3f\n"), std::string::npos);
  EXPECT_NE(debug.find("profile flags 0x501\n"), std::string::npos);
}

// A rescue disc skipped at its first prompt: the hard-disk backup goes on without it.
TEST(BackupRun, ARescueDiscRequestDoesNotStopAHardDiskBackup) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"D:\\"};
  job.rescue = 1;
  job.rescueDrive = u"F:\\";
  m.Schedule(job);
  RunResult r = m.Boot("Enter Esc Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos);
  EXPECT_GT(m.Size('E', "BackupData.001.xbk"), 0u);
}

TEST(BackupRun, ADiskFullTargetRemovesTheSetAndSaysSo) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"C:\\", u"D:\\"};
  m.Schedule(job);
  m.AddFault("write \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_DISK_FULL");
  RunResult r = m.Boot("Enter Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  const std::string tail = "Can't write to backup file E:\\BackupData.001.xbk\nBackup failed\n"
                           "Press any key to exit backup\nPress any key to continue loading system\n";
  ASSERT_GE(screen.size(), tail.size());
  EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail) << screen;
  EXPECT_EQ(screen.find("completed successfully"), std::string::npos);
  EXPECT_FALSE(m.Exists('E', "BackupData.001.xbk"));
}

// No source became an engine object (every open of C: after the survey's fails): the backup
// ends before a volume file is made.
TEST(BackupRun, NoSourceObjectMeansNoVolumeFile) {
  ScratchMachine m;
  Job job;
  job.logicalDrives = {u"C:\\"};
  m.Schedule(job);
  m.AddFault("open \\??\\C: from=2 status=STATUS_ACCESS_DENIED");
  RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  const std::string tail = "Logical drive description not found in config script\nPress any key to continue loading system\n";
  ASSERT_GE(screen.size(), tail.size());
  EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail) << screen;
  EXPECT_FALSE(m.Exists('E', "BackupData.001.xbk"));
  EXPECT_EQ(FindEvent(m.Events(), {"BackupData.001.xbk"}), -1);
}

}  // namespace
}  // namespace backuptest
