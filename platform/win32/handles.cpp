// The last error, CloseHandle and the current process.
#include "platform/win32/internal.h"

namespace {
// Keeps one last error per thread and closes handles of two kinds. CloseHandle tries the session's
// token set first and passes a value not found there to NtClose.
thread_local DWORD lastError = ERROR_SUCCESS;
}

WIN32_API DWORD WINAPI GetLastError(void) { return lastError; }

WIN32_API void WINAPI SetLastError(DWORD dwErrCode) { lastError = dwErrCode; }

WIN32_API HANDLE WINAPI GetCurrentProcess(void) { return NtCurrentProcess(); }

WIN32_API BOOL WINAPI CloseHandle(HANDLE hObject) {
  win32sim::Session* s = win32sim::CurrentSession();
  if (!s) return FALSE;
  // Erasing returns 1 for a token and 0 otherwise, so a token value never reaches NtClose while it
  // is recorded.
  if (s->tokens.erase(reinterpret_cast<uintptr_t>(hObject))) return TRUE;
  NTSTATUS st = NtClose(hObject);
  return NT_SUCCESS(st) ? TRUE : win32sim::Fail(win32sim::ErrorOfStatus(st));
}
