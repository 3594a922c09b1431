// Folders of the system (C:\WINDOWS and C:\WINDOWS\system32 on the simulated machine) and the
// program's own file.
#pragma once

#include "platform/win32/types.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// The length copied without the NUL, or the size needed with it when uSize is too small.
WIN32_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
WIN32_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
WIN32_API UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
WIN32_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);

// hModule null: the program's file as the machine sees it, the install folder (the machine's
// HKLM\SYSTEM\CurrentControlSet\Control, value ZelmoranDir) followed by a backslash and the
// program's name with ".exe"; ERROR_FILE_NOT_FOUND on a machine without that folder. The length
// copied without the NUL; a buffer too small gets the path cut to nSize - 1 characters and a NUL,
// the result is nSize and the last error ERROR_INSUFFICIENT_BUFFER. Any other module:
// ERROR_MOD_NOT_FOUND.
WIN32_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
WIN32_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
