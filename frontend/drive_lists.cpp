/*
 * Fills the two drive lists from Win32 and works out a drive's size from its geometry. Each list
 * is cleared before its query, so a failure leaves it empty rather than stale.
 */
#include "frontend/drive_lists.h"

#include "frontend/ioctl.h"

namespace {
constexpr DWORD kDriveStringsBuffer = 255;
}

void TDriveLists::GetDriveList() {
  LogicalDrives.clear();
  char buffer[kDriveStringsBuffer] = {};
  DWORD length = GetLogicalDriveStringsA(kDriveStringsBuffer, buffer);
  // A list that does not fit is not cut into a wrong one.
  if (length == 0 || length >= kDriveStringsBuffer) return;
  // Roots lie one after another, each ended by a NUL: for "C:\" and "D:\" the offset goes 0, 4, 8
  // and stops at the length of 8.
  for (DWORD at = 0; at < length && buffer[at] != 0;) {
    std::string root(buffer + at);
    LogicalDrives.push_back(root);
    at += static_cast<DWORD>(root.size()) + 1;
  }
}

void TDriveLists::GetHardDriveList() {
  HardDrives.clear();
  for (uint8_t n = 0; n <= kLastHardDrive; ++n) {
    HANDLE h = OpenPhysicalDrive(n, GENERIC_READ);
    // A number that does not open is skipped, not taken as the end, since later drives may exist.
    if (h == INVALID_HANDLE_VALUE) continue;
    HardDrives.push_back("HDD" + std::to_string(n));
    CloseHandle(h);
  }
}

uint64_t TDriveLists::GetHardDriveSize(uint8_t number) const {
  DISK_GEOMETRY g{};
  if (!QueryAndClose(OpenPhysicalDrive(number, GENERIC_READ), IOCTL_DISK_GET_DRIVE_GEOMETRY, &g, sizeof g)) return 0;
  // The product needs 64 bits: 1024 cylinders of 255 tracks, 63 sectors and 512 bytes already make
  // 8,422,686,720.
  return static_cast<uint64_t>(g.Cylinders.QuadPart) * g.TracksPerCylinder * g.SectorsPerTrack * g.BytesPerSector;
}
