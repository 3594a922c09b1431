/*
 * Asks a physical drive for its length; QueryAndClose also covers a failed open and closes the
 * handle.
 */
#include "frontend/drive_length.h"

#include "frontend/ioctl.h"

uint64_t GetHardDriveLength(uint8_t number) {
  GET_LENGTH_INFORMATION info{};
  if (!QueryAndClose(OpenPhysicalDrive(number, GENERIC_READ), IOCTL_DISK_GET_LENGTH_INFO, &info, sizeof info) ||
      info.Length.QuadPart < 0)
    return 0;
  return static_cast<uint64_t>(info.Length.QuadPart);
}
