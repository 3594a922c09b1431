// Code pages: the machine's ANSI code page (1252 unless the machine's registry names another in
// HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage, value ACP) and the conversions.
#pragma once

#include "platform/win32/types.h"

#define CP_ACP   0u
#define CP_OEMCP 1u
#define CP_UTF8  65001u

#define MB_PRECOMPOSED       0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u

WIN32_API UINT WINAPI GetACP(void);
WIN32_API UINT WINAPI GetOEMCP(void);

// cbMultiByte / cchWideChar of -1: the string is NUL-terminated and the NUL is converted too.
// A zero output size asks for the size needed.
WIN32_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                         LPWSTR lpWideCharStr, int cchWideChar);
WIN32_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                         LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                         LPBOOL lpUsedDefaultChar);
