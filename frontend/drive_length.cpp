#include "frontend/drive_length.h"

#include "frontend/ioctl.h"

uint64_t GetHardDriveLength(uint8_t number) {
  HANDLE h = OpenPhysicalDrive(number, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return 0;
  GET_LENGTH_INFORMATION info{};
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(h, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info, &returned, nullptr);
  CloseHandle(h);
  if (!ok || returned < sizeof info || info.Length.QuadPart < 0) return 0;
  return static_cast<uint64_t>(info.Length.QuadPart);
}
