#include "frontend/ioctl.h"

#include <string>

HANDLE OpenPhysicalDrive(uint8_t number, DWORD access) {
  // Only NT-family systems run the front end, so the drive is always opened by its own name.
  std::string name = "\\\\.\\PHYSICALDRIVE" + std::to_string(number);
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}
