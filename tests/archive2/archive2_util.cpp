// Shared pieces of the archive engine's backup tests.
#include "tests/archive2/archive2_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"

namespace archive2 {

// Gives the backup tests their access to the simulated machine and runs a backup from handle to
// volume files. Disk images and volume files are reached directly in the machine's folder on the
// host, while the engine writes the same files by NT paths on E:. A test typically prepares a
// handle, pulls the archive into numbered files, examines the bytes read back and removes the
// files. Fault rules last as long as the object that set them.
Bytes ImageBytes(int disk, uint64_t offset, uint64_t length) {
  std::ifstream in(MachineDir() + "/disks/PHYSICALDRIVE" + std::to_string(disk) + ".img", std::ios::binary);
  Bytes out(length);
  in.seekg((std::streamoff)offset);
  in.read((char*)out.data(), (std::streamsize)length);
  // A read past the end of the image returns just the bytes that exist, and a missing image gives
  // an empty result, so callers should compare lengths too.
  out.resize((size_t)in.gcount());
  return out;
}

Bytes HostFile(const std::string& relative) {
  std::ifstream in(MachineDir() + "/" + relative, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::string& relative, const Bytes& bytes) {
  const std::filesystem::path path = MachineDir() + "/" + relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// The error code overload keeps a file that is already gone from throwing.
void RemoveHostFile(const std::string& relative) {
  std::error_code ignored;
  std::filesystem::remove(MachineDir() + "/" + relative, ignored);
}

// The same seed gives the same bytes again, so a test can rebuild what it expects. Bits 16 to 23
// are used because the lowest bits of such a generator repeat after a few steps.
Bytes Pattern(size_t n, uint32_t seed) {
  Bytes out(n);
  uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = (uint8_t)(x >> 16);
  }
  return out;
}

// Lengths are in bytes: "C:" gives Length 4 and MaximumLength 6 with the terminator. The result
// points into text, which must outlive it.
UNICODE_STRING Name(const char16_t* text) {
  UNICODE_STRING s;
  size_t units = 0;
  while (text[units] != 0) units++;
  s.Length = (USHORT)(units * 2);
  s.MaximumLength = (USHORT)(units * 2 + 2);
  s.Buffer = (PWSTR)text;
  return s;
}

size_t ScreenMark() { return ntsim::ReadScreenLog().size(); }

std::string ScreenSince(size_t mark) {
  const std::string all = ntsim::ReadScreenLog();
  return mark < all.size() ? all.substr(mark) : std::string();
}

namespace {

// Widens byte by byte, which is right for ASCII names only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The first volume has its own extension: stem X gives X.001.xbk, then X.002.xbn, or fbk and fbn
// for a file archive.
std::string VolumeName(const std::string& stem, size_t number, bool fileArchive) {
  char suffix[32];
  if (number == 1)
    snprintf(suffix, sizeof(suffix), ".001.%s", fileArchive ? "fbk" : "xbk");
  else
    snprintf(suffix, sizeof(suffix), ".%03zu.%s", number, fileArchive ? "fbn" : "xbn");
  return stem + suffix;
}

HANDLE CreateVolume(const std::string& name) {
  const std::u16string path = u"\\??\\E:\\" + Wide(name);
  HANDLE file = INVALID_HANDLE_VALUE;
  const NTSTATUS status = EnvFileCreateW((PCWSTR)path.c_str(), 0x40000000u, 3u, &file);
  EXPECT_EQ(status, 0) << "creating " << name;
  return file;
}

}  // namespace

PullResult PullArchive(PTQFS_HANDLE handle, const std::string& stem, uint64_t maxSize, bool fileArchive) {
  PullResult result;
  // The 64-bit limit travels as a low and a high half; 0x100000000 becomes 0 and 1.
  EXPECT_EQ(TQFSSetMaxFileSize(handle, (ULONG)maxSize, (LONG)(maxSize >> 32)), 0u);
  std::vector<uint8_t> piece(65536);
  size_t number = 1;
  std::string name = VolumeName(stem, number, fileArchive);
  HANDLE file = CreateVolume(name);
  result.files.push_back("volumes/e/" + name);
  // A bound on the pulls so that a fault can never hang a test.
  for (int pulls = 0; pulls < 100000; pulls++) {
    // Cleared before each read because the whole piece is written below, so the rest of a short
    // pull is zeros and not bytes of the previous one.
    memset(piece.data(), 0, piece.size());
    ULONG done = 0;
    const TQFS_STATUS status = TQFSRead(handle, 0, piece.data(), (ULONG)piece.size(), &done);
    if (status == TQFS_STATUS_MAX_FILE_SIZE) {
      EXPECT_EQ(done, 0u);
      EnvFileClose(file);
      // Called before every volume file after the first, as a disc run would for each.
      EXPECT_EQ(TQFSNextVolume(handle, FALSE), 0u);
      name = VolumeName(stem, ++number, fileArchive);
      file = CreateVolume(name);
      result.files.push_back("volumes/e/" + name);
      // The limit must be set again after the switch and before the next read, since it is refused
      // once bytes of the volume are out.
      EXPECT_EQ(TQFSSetMaxFileSize(handle, (ULONG)maxSize, (LONG)(maxSize >> 32)), 0u);
      continue;
    }
    // Success with no bytes is the normal end. Any other status also stops the pull, and
    // result.status tells the two apart.
    if (status != 0 || done == 0) {
      result.status = status;
      break;
    }
    // Files grow by whole pieces: a last pull of 1000 bytes still adds 65536, so the true length
    // is kept here.
    if (done < piece.size()) result.shortPulls.push_back(done);
    ULONG written = 0;
    EXPECT_EQ(EnvFileWrite(file, piece.data(), (ULONG)piece.size(), &written), 0);
  }
  EnvFileClose(file);
  for (const std::string& f : result.files) result.volumes.push_back(HostFile(f));
  return result;
}

// The object is added first, because properties go to the newest object and would otherwise land
// in the header. The caller owns the returned handle; PullArchive does not close it.
PTQFS_HANDLE PartitionBackup(const char16_t* label) {
  PTQFS_HANDLE h = TQFSCreate();
  EXPECT_NE(h, nullptr);
  if (h == nullptr) return nullptr;
  TQFSShowProgress(h, TRUE);
  UNICODE_STRING name = Name(u"C:");
  EXPECT_EQ(TQFSAddObject(h, &name), 0u);
  EnvVolumeInfo info;
  // The structure is stored byte for byte, so clearing it keeps stray stack bytes out of the
  // archive.
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(EnvVolumeGetInfo((PCWSTR)u"\\??\\C:\\", nullptr, &info), 0);
  UNICODE_STRING volumeInfo = Name(u"VolumeInfo");
  EXPECT_EQ(TQFSSetBinaryProperty(h, &volumeInfo, &info, sizeof(info), FALSE), 0u);
  UNICODE_STRING labelName = Name(u"Label");
  UNICODE_STRING labelValue = Name(label);
  EXPECT_EQ(TQFSSetStringProperty(h, &labelName, &labelValue, FALSE), 0u);
  return h;
}

void RemoveVolumes(const PullResult& result) {
  for (const std::string& f : result.files) RemoveHostFile(f);
}

}  // namespace archive2

namespace archive2 {

// A rule that does not parse fails the test but does not stop the constructor. A machine must be
// attached both here and when the object is destroyed.
ScopedFaults::ScopedFaults(const std::vector<std::string>& rules) {
  std::vector<ntsim::FaultRule> parsed;
  std::string error;
  for (const std::string& text : rules) {
    ntsim::FaultRule rule;
    EXPECT_TRUE(ntsim::ParseFaultRule(text, rule, error)) << error;
    parsed.push_back(rule);
  }
  EXPECT_TRUE(ntsim::AttachedMachine()->SetFaults(parsed, error)) << error;
}

ScopedFaults::~ScopedFaults() {
  std::string error;
  ntsim::AttachedMachine()->SetFaults({}, error);
}

}  // namespace archive2
