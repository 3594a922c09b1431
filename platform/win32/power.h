// Ending the session: a restart or shutdown asked for is recorded in the machine (power.txt, the
// event "exitwindows"), and the next `ntsim boot` is the next start. The call returns at once.
#pragma once

#include "platform/win32/types.h"

#define EWX_LOGOFF   0x00000000u
#define EWX_SHUTDOWN 0x00000001u
#define EWX_REBOOT   0x00000002u
#define EWX_FORCE    0x00000004u
#define EWX_POWEROFF 0x00000008u
#define EWX_FORCEIFHUNG 0x00000010u

// Fails with ERROR_PRIVILEGE_NOT_HELD unless SeShutdownPrivilege is enabled in the process token.
WIN32_API BOOL WINAPI ExitWindowsEx(UINT uFlags, DWORD dwReason);
