// The engine's backup and restore tests: the machine they run on, and a driver that pulls an
// archive into volume files the way the native program does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "native/archive/tqfs_engine.h"
#include "tests/support/archive_reader.h"
#include "tests/support/attached_machine.h"
#include "tests/support/engine_reader.h"
#include "tests/support/machine_faults.h"
#include "tests/support/machine_logs.h"
#include "tests/support/text.h"

namespace archive_test {

using zeltest::ArchiveContents;
using zeltest::Bytes;
using zeltest::Counted;
using zeltest::DataRecord;
using zeltest::EngineReadBack;
using zeltest::EntryInfo;
using zeltest::FindProperty;
using zeltest::InfoField;
using zeltest::InfoSize;
using zeltest::Pattern;
using zeltest::ReadBackWithEngine;
using zeltest::ReadVolume;
using zeltest::ScopedFaults;
using zeltest::ScreenMark;
using zeltest::ScreenSince;
using zeltest::TableEntry;
using zeltest::VolumeView;

// The machine every backup test runs on (backup_machine.cpp).
inline const std::string& MachineDir() { return zeltest::OneMachineDir(); }

// Offsets and sizes of the machine's sources.
constexpr uint64_t kPartitionOffset = 2048ull * 512;  // C: on PHYSICALDRIVE0
constexpr uint64_t kPartitionSize = 2ull * 1024 * 1024;
// PHYSICALDRIVE0 to its last byte: the length query's 16 MiB, not the 2 whole cylinders of
// 255 x 63 sectors that its geometry gives.
constexpr uint64_t kDriveSize = 16ull << 20;

// The bytes of a disk image range, and host files relative to the machine folder.
Bytes ImageBytes(int disk, uint64_t offset, uint64_t length);
Bytes HostFile(const std::string& relative);
void WriteHostFile(const std::string& relative, const Bytes& bytes);
void RemoveHostFile(const std::string& relative);

// An archive pulled in 64 KiB pieces into volume files: on 0x8BCE0002 the file is closed,
// TQFSNextVolume and TQFSSetMaxFileSize are called and the next file opened; every piece is
// written whole (a short one padded with zeros), as the native program does.
struct PullResult {
  TQFS_STATUS status = 0;              // the status that ended the pulls (0: the archive is complete)
  std::vector<std::string> files;      // host paths relative to the machine folder, in order
  std::vector<Bytes> volumes;          // their contents
  std::vector<uint32_t> shortPulls;    // done counts of pulls that gave fewer bytes than asked
};
// stem: the volume files' name without extension on E:, e.g. "img1" gives img1.001.xbk, img1.002.xbn.
PullResult PullArchive(PTQFS_HANDLE handle, const std::string& stem, uint64_t maxSize, bool fileArchive = false);

// Block sizes that put boundaries inside headers, payloads and the table; volume sizes that cut
// records in every place.
struct ImageCase {
  uint32_t blockSize;  // 0: the default
  uint64_t maxSize;    // 0: one volume without a limit
};
const ImageCase kImageGrid[] = {{0, 0},           {0, 256 * 1024},    {10000, 256 * 1024}, {65543, 384 * 1024},
                                {4099, 192 * 1024}, {777, 128 * 1024}, {10000, 0}};

// A backup handle with the partition C: as the native program adds it: "VolumeInfo" and "Label".
PTQFS_HANDLE PartitionBackup(const char16_t* label);

// Cleans the volume files a pull made.
void RemoveVolumes(const PullResult& result);

// A pulled archive that must have ended with success, read back with every check of the
// support library's archive reader.
ArchiveContents CheckArchive(const PullResult& pulled, uint64_t maxSize, uint32_t blockSize);

}  // namespace archive_test
