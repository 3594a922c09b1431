// The thread's last error, handles and the current process.
#pragma once

#include "platform/win32/types.h"

WIN32_API DWORD WINAPI GetLastError(void);
WIN32_API void WINAPI SetLastError(DWORD dwErrCode);

// Closes a file, registry key or token handle.
WIN32_API BOOL WINAPI CloseHandle(HANDLE hObject);

// The pseudo handle (-1) of the calling process.
WIN32_API HANDLE WINAPI GetCurrentProcess(void);
