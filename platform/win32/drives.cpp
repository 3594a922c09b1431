// The drive roots and their kinds.
#include "platform/nt/ntdisk.h"
#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// The platform reads the process's device map; here the machine's volumes are that map.
DWORD DriveMask() {
  ntsim::Machine* m = CurrentMachine();
  if (!m) return 0;
  DWORD mask = 0;
  // The bit number is the letter's distance from 'A', so volumes A, C and D give 1 + 4 + 8 = 0xD.
  for (const ntsim::VolumeDesc& v : m->Desc().volumes) mask |= 1u << (v.letter - 'A');
  // Zero is also the result without a machine, so the last error is cleared here to let a caller
  // tell "no volumes" from a failure.
  SetLastError(ERROR_SUCCESS);
  return mask;
}

template <typename Char>
DWORD DriveStrings(DWORD size, Char* buffer) {
  DWORD mask = DriveMask();
  DWORD length = 0;
  // Four units per drive: letter, colon, backslash, NUL. C and D give a length of 8, and the
  // closing NUL raises the needed size to 9.
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) length += 4;
  // The size is checked before the first write, so a short buffer stays untouched. A result larger
  // than the given size tells the caller to retry with that many units.
  if (!buffer || size < length + 1) return length + 1;
  Char* at = buffer;
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    *at++ = static_cast<Char>('A' + i);
    *at++ = static_cast<Char>(':');
    *at++ = static_cast<Char>('\\');
    *at++ = 0;
  }
  *at = 0;
  return length;
}

}  // namespace
}  // namespace win32sim

using namespace win32sim;

WIN32_API DWORD WINAPI GetLogicalDrives(void) { return DriveMask(); }

WIN32_API DWORD WINAPI GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return DriveStrings(nBufferLength, lpBuffer);
}

WIN32_API DWORD WINAPI GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer) {
  return DriveStrings(nBufferLength, lpBuffer);
}

WIN32_API UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName) {
  std::u16string volume, folder;
  if (!CurrentSession() || !DriveRootOf(lpRootPathName, volume, folder)) return DRIVE_NO_ROOT_DIR;
  // The device answers even when no medium is in it, as a CD/DVD drive's does.
  HANDLE h = INVALID_HANDLE_VALUE;
  // Opens the raw volume name and not the root folder, so that the device is asked and no file
  // system has to be mounted.
  if (!OpenForQuery(volume, 0, h)) return DRIVE_NO_ROOT_DIR;
  FILE_FS_DEVICE_INFORMATION device{};
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtQueryVolumeInformationFile(h, &iosb, &device, sizeof device, FileFsDeviceInformation);
  // Closed before the status is looked at, so the handle is released on the failing path too.
  NtClose(h);
  if (!NT_SUCCESS(st)) return DRIVE_UNKNOWN;
  switch (device.DeviceType) {
    case FILE_DEVICE_CD_ROM:
    case FILE_DEVICE_CD_ROM_FILE_SYSTEM: return DRIVE_CDROM;
    case FILE_DEVICE_VIRTUAL_DISK: return DRIVE_RAMDISK;
    case FILE_DEVICE_DISK: return (device.Characteristics & FILE_REMOVABLE_MEDIA) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    default: return DRIVE_UNKNOWN;
  }
}

WIN32_API UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
  std::u16string root;
  bool has = false;
  if (!AnsiArg(lpRootPathName, root, has)) return DRIVE_NO_ROOT_DIR;
  // A null root must stay null, because DriveRootOf takes it as the system drive, whereas an empty
  // string is refused.
  return GetDriveTypeW(has ? root.c_str() : nullptr);
}
