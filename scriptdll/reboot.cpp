// RebootWindows: the shutdown privilege enabled in the process token, then the restart request.
#include "platform/win32/win32.h"
#include "scriptdll/drosmet.h"

DROSMET_API void RebootWindows(void) {
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  BOOL adjusted = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  // The caller learns from the last error why nothing restarts; closing the token keeps it.
  DWORD error = GetLastError();
  CloseHandle(token);
  SetLastError(error);
  if (adjusted && ExitWindowsEx(EWX_REBOOT, 0)) SetLastError(ERROR_SUCCESS);
}
