// Privileges and the process token. The logged-on account holds the privileges that the machine's
// registry lists in HKLM\SOFTWARE\ZELSIM\Account, value Privileges (REG_MULTI_SZ of names), or an
// administrator's when that value is missing; the token starts with only SeChangeNotifyPrivilege
// enabled, as on the platform.
#pragma once

#include "platform/win32/types.h"

// lpSystemName null or empty: the local system.
WIN32_API BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid);
WIN32_API BOOL WINAPI LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid);
WIN32_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle);
// Succeeds with the last error ERROR_NOT_ALL_ASSIGNED when the account lacks one of the privileges.
WIN32_API BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                            PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                            PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);
