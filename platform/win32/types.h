// Base types of the Win32 subset. They share the NT declarations' base types, access rights and
// records (LUID, TOKEN_PRIVILEGES), as the platform's own headers do.
#pragma once

#include "platform/nt/ntdef.h"
#include "platform/nt/ntioapi.h"
#include "platform/nt/ntpsapi.h"
#include "platform/nt/ntregapi.h"

// Every function of the layer has C linkage and is exported from its shared library.
#define WINAPI
#define WIN32_API extern "C" __attribute__((visibility("default")))

typedef int32_t BOOL;
typedef BOOL* LPBOOL;
typedef int32_t INT;
typedef uint32_t UINT;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef BYTE* LPBYTE;
typedef const BYTE* LPCBYTE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCWCH;
typedef const CHAR* LPCCH;
typedef LONG LSTATUS;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Reasons for which the system calls a library's entry point.
#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH  2u
#define DLL_THREAD_DETACH  3u
