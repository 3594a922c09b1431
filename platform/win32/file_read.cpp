// Reading a file or device at its position.
#include "platform/nt/ntstatus.h"
#include "platform/win32/internal.h"

WIN32_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) return win32sim::Fail(ERROR_INVALID_PARAMETER);
  if (!win32sim::CurrentSession()) return FALSE;
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtReadFile(hFile, nullptr, nullptr, nullptr, &iosb, lpBuffer, nNumberOfBytesToRead, nullptr, nullptr);
  // The end of a file is a read of nothing, as on the platform.
  if (st == STATUS_END_OF_FILE) return TRUE;
  if (!NT_SUCCESS(st)) return win32sim::Fail(win32sim::ErrorOfStatus(st));
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = static_cast<DWORD>(iosb.Information);
  return TRUE;
}
