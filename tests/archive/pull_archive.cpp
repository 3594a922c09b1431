/*
 * Pulls a backup archive out of the engine into volume files on E: and reads those files back from
 * the machine folder on the host. PullArchive sets the volume size, then calls TQFSRead until the
 * engine reports the end, opening the next volume file whenever it says the current one is full.
 * PartitionBackup supplies a handle that can be pulled this way. The PullResult carries the file
 * names on to RemoveVolumes and the contents on to CheckArchive, so volumes are removed only after
 * the last use of the files.
 */
#include "tests/archive/pull_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "native/env/env.h"

namespace archive_test {

Bytes ImageBytes(int disk, uint64_t offset, uint64_t length) {
  return zeltest::ReadHostBytes(MachineDir() + "/disks/PHYSICALDRIVE" + std::to_string(disk) + ".img", offset,
                                (size_t)length);
}

Bytes HostFile(const std::string& relative) { return zeltest::ReadHostFile(MachineDir() + "/" + relative); }

void WriteHostFile(const std::string& relative, const Bytes& bytes) {
  zeltest::WriteHostFile(MachineDir() + "/" + relative, bytes);
}

// The error code overload keeps a failed removal, such as that of a file already gone, from
// throwing.
void RemoveHostFile(const std::string& relative) {
  std::error_code ignored;
  std::filesystem::remove(MachineDir() + "/" + relative, ignored);
}

namespace {

// EXPECT_EQ does not stop the test: after a failed create the caller goes on with whatever handle
// this returns, INVALID_HANDLE_VALUE if the call set none.
HANDLE CreateVolume(const std::string& name) {
  const std::u16string path = u"\\??\\E:\\" + zeltest::Widen(name);
  HANDLE file = INVALID_HANDLE_VALUE;
  const NTSTATUS status = EnvFileCreateW((PCWSTR)path.c_str(), 0x40000000u, 3u, &file);
  EXPECT_EQ(status, 0) << "creating " << name;
  return file;
}

}  // namespace

PullResult PullArchive(PTQFS_HANDLE handle, const std::string& stem, uint64_t maxSize, bool fileArchive) {
  PullResult result;
  // The 64-bit size travels as a low and a high half: 5 GiB, 0x140000000, goes in as low
  // 0x40000000 and high 1.
  EXPECT_EQ(TQFSSetMaxFileSize(handle, (ULONG)maxSize, (LONG)(maxSize >> 32)), 0u);
  std::vector<uint8_t> piece(65536);
  size_t number = 1;
  std::string name = zeltest::VolumeFileName(stem, number, fileArchive);
  HANDLE file = CreateVolume(name);
  result.files.push_back("volumes/e/" + name);
  // A bound on the pulls so that a fault can never hang a test.
  for (int pulls = 0; pulls < 100000; pulls++) {
    // The whole piece is written even after a short pull, so bytes left from the pull before would
    // end up in the padding.
    memset(piece.data(), 0, piece.size());
    ULONG done = 0;
    const TQFS_STATUS status = TQFSRead(handle, 0, piece.data(), (ULONG)piece.size(), &done);
    // The volume is full. This pull must have delivered nothing, so moving on to the next file
    // drops no archive bytes.
    if (status == TQFS_STATUS_MAX_FILE_SIZE) {
      EXPECT_EQ(done, 0u);
      EnvFileClose(file);
      // Called before every volume file after the first, as a disc run would for each.
      EXPECT_EQ(TQFSNextVolume(handle, FALSE), 0u);
      name = zeltest::VolumeFileName(stem, ++number, fileArchive);
      file = CreateVolume(name);
      result.files.push_back("volumes/e/" + name);
      EXPECT_EQ(TQFSSetMaxFileSize(handle, (ULONG)maxSize, (LONG)(maxSize >> 32)), 0u);
      continue;
    }
    // Status 0 with no bytes is the regular end and leaves result.status at 0; an error ends the
    // pulls the same way but is kept for the caller.
    if (status != 0 || done == 0) {
      result.status = status;
      break;
    }
    if (done < piece.size()) result.shortPulls.push_back(done);
    ULONG written = 0;
    EXPECT_EQ(EnvFileWrite(file, piece.data(), (ULONG)piece.size(), &written), 0);
  }
  EnvFileClose(file);
  // The contents are read back only once the last volume file is closed.
  for (const std::string& f : result.files) result.volumes.push_back(HostFile(f));
  return result;
}

// The caller owns the returned handle and closes it with TQFSClose; it is null when TQFSCreate
// failed.
PTQFS_HANDLE PartitionBackup(const char16_t* label) {
  PTQFS_HANDLE h = TQFSCreate();
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return nullptr;
  TQFSShowProgress(h, TRUE);
  UNICODE_STRING name = Counted(u"C:");
  EXPECT_EQ(TQFSAddObject(h, &name), 0u);
  EnvVolumeInfo info;
  // The whole structure is stored as a property, padding included, so it starts out zeroed.
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(EnvVolumeGetInfo((PCWSTR)u"\\??\\C:\\", nullptr, &info), 0);
  UNICODE_STRING volumeInfo = Counted(u"VolumeInfo");
  EXPECT_EQ(TQFSSetBinaryProperty(h, &volumeInfo, &info, sizeof(info), FALSE), 0u);
  UNICODE_STRING labelName = Counted(u"Label");
  UNICODE_STRING labelValue = Counted(label);
  EXPECT_EQ(TQFSSetStringProperty(h, &labelName, &labelValue, FALSE), 0u);
  return h;
}

void RemoveVolumes(const PullResult& result) {
  for (const std::string& f : result.files) RemoveHostFile(f);
}

ArchiveContents CheckArchive(const PullResult& pulled, uint64_t maxSize, uint32_t blockSize) {
  EXPECT_EQ(pulled.status, 0u) << "the archive must end with success";
  return zeltest::ReadArchive(pulled.volumes, maxSize, blockSize);
}

}  // namespace archive_test
