// Helpers of the image generator's tests: a machine for the disk files, whole
// images read out sector by sector, little- and big-endian field reads, and a
// recording callback.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "tests/support/text.h"

namespace cdfstest {

// The machine every test of this program runs on (set up once).
const std::string& MachineDir();
// Host path of a file on the machine's C: volume, and its NT path.
std::string HostPath(const std::string& name);
std::string NtPath(const std::string& name);
// Writes the bytes to C:\name on the machine.
void WriteDiskFile(const std::string& name, const std::vector<uint8_t>& bytes);
using zeltest::Pattern;

// A CdfsInfo on the heap (it is large), set up and freed around each use.
struct Image {
  Image();
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  CdfsInfo* operator->() { return info.get(); }
  CdfsInfo* get() { return info.get(); }
  std::unique_ptr<CdfsInfo> info;
};

// All sectors of a built image, read in one ascending pass of `chunk` sectors a call.
std::vector<uint8_t> ReadAll(CdfsInfo* info, uint32_t chunk = 32);
// Writes bytes to a fresh temporary file and returns its path.
std::string WriteTemp(const std::vector<uint8_t>& bytes, const std::string& suffix);

inline uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
inline uint32_t Be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }
inline uint32_t Be32(const uint8_t* p) { return ((uint32_t)p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
inline const uint8_t* SectorAt(const std::vector<uint8_t>& image, uint32_t lba) {
  return image.data() + (size_t)lba * CDFS_SECTOR_SIZE;
}

// One directory record as stored.
struct Record {
  uint32_t offset;  // within the record area
  uint32_t length;
  uint32_t lba;
  uint32_t size;
  uint8_t flags;
  std::string name;  // "\0" and "\1" for "." and ".."
};
// Every record of a record area of `size` bytes, skipping the zero gaps at sector ends.
std::vector<Record> Records(const uint8_t* area, uint32_t size);
// The record named `name` in the directory that the image path (upper-case
// directories, "" the root) names; fails the test when absent.
Record FindRecord(const std::vector<uint8_t>& image, const std::string& path);

// Calls of a callback, recorded as text: "open <length>" or "data <offset>".
struct CallLog {
  std::vector<std::string> calls;
  uint8_t fill = 0;          // data calls fill the sector with fill + sector index
  int64_t failAtOffset = -1; // a data call at this offset returns false
};
BOOLEAN RecordingCallback(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length);
// The first `size` bytes that RecordingCallback produces with that fill.
std::vector<uint8_t> CallbackBytes(uint8_t fill, size_t size);

// The tree below the root as lines "NAME" / "DIR\\" with children indented by
// two blanks, in child-list order.
std::string DumpTree(CdfsInfo* info);

}  // namespace cdfstest
