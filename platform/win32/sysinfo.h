// Folders of the system: C:\WINDOWS\system32 on the simulated machine.
#pragma once

#include "platform/win32/types.h"

// The length copied without the NUL, or the size needed with it when uSize is too small.
WIN32_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
WIN32_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
