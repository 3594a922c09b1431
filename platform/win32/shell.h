// The shell's start of a file, and Sleep. The machine runs no Windows programs of its own:
// ShellExecute starts the installation's helpers that the machine stands in for (docs/ntsim.md,
// "Win32 programs"), each run to its end before the call returns.
#pragma once

#include "platform/win32/types.h"

typedef struct HWND__* HWND;

#define SW_HIDE       0
#define SW_SHOWNORMAL 1

// Results at or below 32 are errors.
#define SE_ERR_FNF          2
#define SE_ERR_PNF          3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC      31

// lpOperation null or "open"; lpFile a full Win32 path. Greater than 32 on success. Besides the
// installation's helpers, the registry editor of the Windows folder (C:\WINDOWS\regedit.exe, by
// that full path) imports the registry file its parameters name (" -s \"C:\...\file.reg\"").
WIN32_API HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                         LPCSTR lpDirectory, INT nShowCmd);
WIN32_API HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                         LPCWSTR lpDirectory, INT nShowCmd);

// Waits on the machine's clock: a machine with a fixed start time does not sleep for real.
WIN32_API void WINAPI Sleep(DWORD dwMilliseconds);
