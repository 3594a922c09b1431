// Directory search with the platform's DOS wildcard forms, and directory creation.
#pragma once

#include "platform/nt/ntdef.h"

#pragma pack(push, 1)
typedef struct _EnvFindData {
  LARGE_INTEGER CreationTime;  // 100 ns units since 1601
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;  // bytes, without terminator
  ULONG EaSize;
  UCHAR ShortNameLength;  // bytes, without terminator
  UCHAR Reserved;
  WCHAR ShortName[13];    // zero-terminated 8.3 name
  WCHAR FileName[264];    // zero-terminated, without directory
} EnvFindData;
#pragma pack(pop)

static_assert(sizeof(EnvFindData) == 616);
static_assert(offsetof(EnvFindData, FileAttributes) == 48);
static_assert(offsetof(EnvFindData, ShortNameLength) == 60);
static_assert(offsetof(EnvFindData, ShortName) == 62);
static_assert(offsetof(EnvFindData, FileName) == 88);

#define ENV_FIND_BUFFER_SIZE 616u

typedef struct _EnvFindHandle {
  HANDLE Directory;
  PVOID Buffer;    // guarded block of ENV_FIND_BUFFER_SIZE bytes
  PVOID Current;   // the current entry inside Buffer
  BOOLEAN End;
} EnvFindHandle;

// The handle of a search that could not start.
#define ENV_FIND_INVALID ((EnvFindHandle*)(LONG_PTR)-1)

// path: directory, a backslash, then a name or pattern. On failure *handle = ENV_FIND_INVALID.
NTSTATUS EnvFindFirstW(PCWSTR path, EnvFindHandle** handle, EnvFindData* data, ULONG dataSize);
// 0x80000006 once the directory is exhausted, and on every later call.
NTSTATUS EnvFindNext(EnvFindHandle* handle, EnvFindData* data, ULONG dataSize);
VOID EnvFindClose(EnvFindHandle* handle);
// Rewrites a pattern in place into the platform's DOS wildcard forms.
VOID EnvFindRewritePattern(PWSTR pattern);

NTSTATUS EnvDirCreateW(PCWSTR path);
