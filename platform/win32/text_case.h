// Letter case of text in place, by the system's case tables (as file names are compared).
#pragma once

#include "platform/win32/types.h"

// The number of characters handled.
WIN32_API DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
WIN32_API DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
WIN32_API DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
WIN32_API DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
