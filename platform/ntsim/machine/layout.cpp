// Disk geometry and the drive layout as read back from an image's MBR and EBR chain.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ntsim/machine/host_io.h"
#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {

// The division rounds down, so a last partial cylinder is not counted and a size of 0 gives 0
// cylinders.
DiskGeometry GeometryForSize(uint64_t sizeBytes) {
  DiskGeometry g;
  g.cylinders = sizeBytes / (uint64_t(kSectorSize) * kSectorsPerTrack * kTracksPerCylinder);
  return g;
}

bool HostFileSize(const std::string& path, uint64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  off_t end = ::lseek(fd, 0, SEEK_END);  // also right for block devices, whose stat size is 0
  ::close(fd);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

// 0x05 and 0x0F are the DOS extended partition types and 0x85 is the Linux one. They hold a chain
// of logical partitions rather than a file system.
bool IsContainer(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool ReadSector(int fd, uint64_t lba, uint8_t* buf) {
  return HostPRead(fd, buf, kSectorSize, lba * kSectorSize).done == kSectorSize;
}

}  // namespace

// Reads the four MBR slots, then follows the extended partition's chain of boot records. Entries
// are appended in table order, empty slots included, so each table read contributes four.
// Partition numbers run from 1 through the primaries and on through the logicals, skipping
// containers and empty slots. On failure the output may hold the entries read so far.
bool ReadDriveLayout(const std::string& imagePath, DriveLayout& out, std::string& error) {
  out = DriveLayout{};
  uint64_t imageSize = 0;
  if (!HostFileSize(imagePath, imageSize)) {
    error = "cannot open disk image " + imagePath + ": " + std::strerror(errno);
    return false;
  }
  int fd = ::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open disk image " + imagePath + ": " + std::strerror(errno);
    return false;
  }
  // Closes the image on each of the many returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // One buffer serves the MBR and then each extended boot record, so the fields needed later are
  // copied out before the next read.
  uint8_t sector[kSectorSize];
  if (!ReadSector(fd, 0, sector)) {
    error = "disk image " + imagePath + " is too short to hold an MBR";
    return false;
  }
  if (sector[510] != 0x55 || sector[511] != 0xAA) {
    error = "disk image " + imagePath + " has no MBR (no 0x55AA at the end of sector 0)";
    return false;
  }
  out.signature = Le32(sector + 440);
  uint32_t number = 0;
  // Refuses an entry that ends beyond the image, since later access to that partition would run
  // off its end.
  auto checkEnd = [&](const LayoutEntry& e) {
    if (e.startingOffset + e.partitionLength > imageSize) {
      error = "disk image " + imagePath + " is " + std::to_string(imageSize) +
              " bytes, shorter than its partition table says (a partition ends at byte " +
              std::to_string(e.startingOffset + e.partitionLength) + ")";
      return false;
    }
    return true;
  };
  uint64_t extStart = 0;
  for (int i = 0; i < 4; ++i) {
    // The table starts at byte 446 with 16 bytes per slot. Within a slot, byte 0 is the boot flag,
    // byte 4 the type, byte 8 the first sector and byte 12 the sector count.
    const uint8_t* p = sector + 446 + 16 * i;
    LayoutEntry e;
    e.type = p[4];
    if (e.type != 0) {
      e.bootIndicator = p[0] == 0x80;
      e.startingOffset = uint64_t(Le32(p + 8)) * kSectorSize;
      e.partitionLength = uint64_t(Le32(p + 12)) * kSectorSize;
      e.hiddenSectors = Le32(p + 8);
      if (!checkEnd(e)) return false;
      if (IsContainer(e.type)) {
        // Only the first container in the MBR is followed.
        if (extStart == 0) extStart = Le32(p + 8);
      } else {
        e.recognized = true;
        e.partitionNumber = ++number;
      }
    }
    out.entries.push_back(e);
  }
  // Logical partitions: one EBR per logical, each linking to the next relative to the extended start.
  uint64_t ebr = extStart;
  for (int count = 0; ebr != 0; ++count) {
    // Bounds the work and the size of the layout on an image with an excessive chain.
    if (count >= 128) {
      error = "disk image " + imagePath + ": the chain of extended boot records does not end";
      return false;
    }
    if (!ReadSector(fd, ebr, sector)) {
      error = "disk image " + imagePath + " is shorter than its partition table says (extended boot record at sector " +
              std::to_string(ebr) + ")";
      return false;
    }
    if (sector[510] != 0x55 || sector[511] != 0xAA) {
      error = "disk image " + imagePath + ": extended boot record at sector " + std::to_string(ebr) + " has no 0x55AA";
      return false;
    }
    uint64_t next = 0;
    for (int i = 0; i < 4; ++i) {
      const uint8_t* p = sector + 446 + 16 * i;
      LayoutEntry e;
      e.type = p[4];
      if (e.type != 0) {
        bool link = IsContainer(e.type);
        // A logical partition starts relative to its own boot record, a link relative to the
        // extended partition. With the extended partition at sector 1000 and the current record at
        // 5000, a data entry at 63 means sector 5063 and a link at 8000 means sector 9000.
        uint64_t base = link ? extStart : ebr;
        e.startingOffset = (base + Le32(p + 8)) * kSectorSize;
        e.partitionLength = uint64_t(Le32(p + 12)) * kSectorSize;
        e.hiddenSectors = Le32(p + 8);
        e.bootIndicator = p[0] == 0x80;
        if (!checkEnd(e)) return false;
        if (link) {
          if (next == 0) next = extStart + Le32(p + 8);
        } else {
          e.recognized = true;
          e.partitionNumber = ++number;
        }
      }
      out.entries.push_back(e);
    }
    // Each record must lie behind the one before it, which rules out a loop in the chain.
    if (next != 0 && next <= ebr) {
      error = "disk image " + imagePath + ": the chain of extended boot records points backwards";
      return false;
    }
    ebr = next;
  }
  return true;
}

}  // namespace ntsim
