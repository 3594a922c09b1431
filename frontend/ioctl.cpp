#include "frontend/ioctl.h"

HANDLE OpenDevice(const std::string& name, DWORD access) {
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenPhysicalDrive(uint8_t number, DWORD access) {
  // Only NT-family systems run the front end, so the drive is always opened by its own name.
  return OpenDevice("\\\\.\\PHYSICALDRIVE" + std::to_string(number), access);
}

bool QueryAndClose(HANDLE device, DWORD code, void* out, DWORD size) {
  if (device == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(device, code, nullptr, 0, out, size, &returned, nullptr);
  CloseHandle(device);
  return ok && returned >= size;
}
