/*
 * Supports the image tests from both ends: it supplies file content through disk files or a
 * recording callback, and takes finished images apart again. A test fills an Image, builds it,
 * then copies its sectors into memory with ReadAll, because the total sector count must be known
 * by then. FindRecord walks that copy using the on-disc records alone, so it checks the written
 * bytes independently of the builder's node tree, which DumpTree prints instead. Callback data
 * follows a formula shared with CallbackBytes, so expected content can be computed without storing
 * it.
 */
#include "tests/cdfs/cdfs_test_util.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/attached_machine.h"
#include "tests/support/scratch_machine.h"
#include "tests/support/text.h"

namespace cdfstest {

const std::string& MachineDir() { return zeltest::OneMachineDir(); }
std::string HostPath(const std::string& name) { return zeltest::VolumeHostPath(MachineDir(), 'C', name); }
std::string NtPath(const std::string& name) { return "\\??\\C:\\" + name; }

void WriteDiskFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  zeltest::WriteHostFile(HostPath(name), bytes);
}

Image::Image() : info(new CdfsInfo) { CdfsInit(info.get()); }
// CdfsFree runs in the destructor body, while info still holds the structure.
Image::~Image() { CdfsFree(info.get()); }

std::vector<uint8_t> ReadAll(CdfsInfo* info, uint32_t chunk) {
  std::vector<uint8_t> image((size_t)info->TotalSectors * CDFS_SECTOR_SIZE);
  for (uint32_t lba = 0; lba < info->TotalSectors;) {
    ULONG read = 0;
    // The last request is cut to what remains: 100 sectors in chunks of 32 are read as 32, 32, 32
    // and 4.
    const uint32_t want = std::min(chunk, info->TotalSectors - lba);
    EXPECT_EQ(CdfsReadSectors(info, lba, want, image.data() + (size_t)lba * CDFS_SECTOR_SIZE, &read), 0);
    EXPECT_EQ(read, want) << "at sector " << lba;
    // A short read ends the loop with the test already marked as failed; the rest of the returned
    // image stays zero.
    if (read != want) break;
    lba += read;
  }
  return image;
}

std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& suffix) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/cdfs-XXXXXX";
  // mkstemp writes the chosen name into its argument, hence the writable, zero-terminated copy. It
  // also needs the X's at the very end, so the suffix is added by the rename afterwards.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  const int fd = mkstemp(name.data());
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  close(fd);
  std::string path = std::string(name.data()) + suffix;
  std::rename(name.data(), path.c_str());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
  EXPECT_TRUE(out.good());
  return path;
}

std::vector<Record> Records(const uint8_t* area, uint32_t size) {
  std::vector<Record> records;
  for (uint32_t at = 0; at < size;) {
    const uint32_t length = area[at];
    if (length == 0) {
      // A directory record never crosses a sector boundary, so a zero length means the rest of
      // this sector is padding. With 2048-byte sectors, a zero at 2100 moves on to 4096.
      at = (at / CDFS_SECTOR_SIZE + 1) * CDFS_SECTOR_SIZE;
      continue;
    }
    const uint8_t* r = area + at;
    // Numbers are stored in both byte orders and the little-endian copy is read. Names stay raw,
    // so the "." record has a single zero byte as its name.
    records.push_back({at, length, Le32(r + 2), Le32(r + 10), r[25], std::string((const char*)r + 33, r[32])});
    at += length;
  }
  return records;
}

Record FindRecord(const std::vector<uint8_t>& image, const std::string& path) {
  // Sector 16 holds the primary volume descriptor, with the root directory's record embedded at
  // byte 156.
  const uint8_t* pvd = SectorAt(image, 16);
  uint32_t lba = Le32(pvd + 156 + 2);
  uint32_t size = Le32(pvd + 156 + 10);
  std::string rest = path;
  for (;;) {
    const size_t cut = rest.find('\\');
    const std::string name = rest.substr(0, cut);
    bool found = false;
    Record hit{};
    for (const Record& r : Records(SectorAt(image, lba), size)) {
      // Names must match exactly, including case; if a name occurs twice, the later record wins.
      if (r.name == name) {
        hit = r;
        found = true;
      }
    }
    if (!found) {
      ADD_FAILURE() << "no record " << path;
      return {};
    }
    if (cut == std::string::npos) return hit;
    // The record found becomes the next directory to search: "a\b" looks up "a" in the root, then
    // "b" in the extent of "a".
    lba = hit.lba;
    size = hit.size;
    rest = rest.substr(cut + 1);
  }
}

BOOLEAN RecordingCallback(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length) {
  CallLog* log = static_cast<CallLog*>(context);
  // A null buffer marks the opening call, which is logged but has nothing to fill.
  if (buffer == nullptr) {
    log->calls.push_back("open " + std::to_string(length) + (offset == CDFS_OPEN_OFFSET ? "" : " bad-offset"));
    return FALSE;  // the result of the opening call is ignored
  }
  log->calls.push_back("data " + std::to_string(offset) + (length == CDFS_SECTOR_SIZE ? "" : " bad-length"));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < CDFS_SECTOR_SIZE; i++) out[i] = (uint8_t)(log->fill + (offset + i) * 31);
  // The call at failAtOffset reports failure only after it has been logged and its buffer filled.
  return (int64_t)offset != log->failAtOffset;
}

std::vector<uint8_t> CallbackBytes(uint8_t fill, size_t size) {
  std::vector<uint8_t> bytes(size);
  // This must stay the same formula as in RecordingCallback. With fill 1, byte 10 is 1 + 310 =
  // 311, which wraps to 55.
  for (size_t i = 0; i < size; i++) bytes[i] = (uint8_t)(fill + i * 31);
  return bytes;
}

static void DumpNode(CdfsInfo* info, uint32_t index, int depth, std::string& out) {
  const CdfsNode& node = info->Nodes[index];
  for (uint32_t i = 0; i < node.ChildCount; i++) {
    const CdfsNode& child = info->Nodes[node.Children[i]];
    out += std::string(2 * depth, ' ') + child.Name + (child.IsDirectory ? "\\" : "") + "\n";
    if (child.IsDirectory) DumpNode(info, node.Children[i], depth + 1, out);
  }
}

std::string DumpTree(CdfsInfo* info) {
  std::string out;
  // The walk starts below node 1, whose own name is not printed, so its children appear without
  // indentation and an empty tree gives an empty string.
  DumpNode(info, 1, 0, out);
  return out;
}

}  // namespace cdfstest
