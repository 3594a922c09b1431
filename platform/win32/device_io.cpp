// DeviceIoControl over the native device and file-system controls.
#include "platform/win32/device_io.h"

#include "platform/win32/internal.h"

namespace {
// Sends a control code down one of two native calls, chosen by the device type in the code's upper
// half, and turns the native status into a BOOL plus last error. Calls are synchronous: a request
// with an OVERLAPPED is refused before anything is sent.
constexpr DWORD kFileSystemDevice = 0x00000009u;
}

WIN32_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                      LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                      LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned) *lpBytesReturned = 0;
  if (lpOverlapped) return win32sim::Fail(ERROR_INVALID_PARAMETER);
  if (!win32sim::CurrentSession()) return FALSE;
  IO_STATUS_BLOCK iosb{};
  // The device type sits in bits 16 to 31 of a control code: 0x00090018 >> 16 is 9 and takes the
  // file-system call, while 0x00070000 >> 16 is 7 and takes the device call.
  NTSTATUS st = (dwIoControlCode >> 16) == kFileSystemDevice
                    ? NtFsControlFile(hDevice, nullptr, nullptr, nullptr, &iosb, dwIoControlCode, lpInBuffer,
                                      nInBufferSize, lpOutBuffer, nOutBufferSize)
                    : NtDeviceIoControlFile(hDevice, nullptr, nullptr, nullptr, &iosb, dwIoControlCode, lpInBuffer,
                                            nInBufferSize, lpOutBuffer, nOutBufferSize);
  if (!NT_SUCCESS(st)) return win32sim::Fail(win32sim::ErrorOfStatus(st));
  if (lpBytesReturned) *lpBytesReturned = static_cast<DWORD>(iosb.Information);
  return TRUE;
}
