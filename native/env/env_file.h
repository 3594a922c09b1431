// Files: open, create, read, write, sizes, positions, control, deletion.
// A file handle of -1 (INVALID_HANDLE_VALUE) means none. Every file is
// opened for synchronous I/O, so reads and writes move its own position.
#pragma once

#include "platform/nt/ntdef.h"

// Positioning methods of EnvFileSetPointer.
#define ENV_FILE_CURRENT 1u
#define ENV_FILE_END     2u
#define ENV_FILE_BEGIN   3u

NTSTATUS EnvFileOpenW(PCWSTR path, ACCESS_MASK access, ULONG share, PHANDLE handle);
// Overwrite-if: an existing file is truncated, a missing one created.
NTSTATUS EnvFileCreateW(PCWSTR path, ACCESS_MASK access, ULONG share, PHANDLE handle);
NTSTATUS EnvFileClose(HANDLE handle);
NTSTATUS EnvFileGetSize(HANDLE handle, ULONGLONG* size);
// *size is all ones unless the object opened and answered the size query.
NTSTATUS EnvFileGetSizeByNameW(PCWSTR path, ULONGLONG* size);
BOOLEAN EnvFileExistsW(PCWSTR path);
// End of file is success with *count = 0.
NTSTATUS EnvFileRead(HANDLE handle, PVOID buffer, ULONG length, PULONG count);
NTSTATUS EnvFileWrite(HANDLE handle, PCVOID buffer, ULONG length, PULONG count);
// File-system control codes (device type 9) go to the file-system control,
// all others to the device control.
NTSTATUS EnvFileIoControl(HANDLE handle, ULONG code, PVOID input, ULONG inputLength, PVOID output,
                          ULONG outputLength, PULONG returned);
// 0xC000000D for a method other than 1, 2 or 3.
NTSTATUS EnvFileSetPointer(HANDLE handle, LONGLONG offset, LONGLONG* newPosition, ULONG method);
NTSTATUS EnvFileDeleteW(PCWSTR path);
NTSTATUS EnvFileCancelIo(HANDLE handle);

// 8-bit path forms; 0xC000009A (FALSE) when the path copy cannot be had.
NTSTATUS EnvFileOpen(PCSTR path, ACCESS_MASK access, ULONG share, PHANDLE handle);
NTSTATUS EnvFileGetSizeByName(PCSTR path, ULONGLONG* size);
BOOLEAN EnvFileExists(PCSTR path);

// Attributes and times. Attributes are masked with 0x3FA7 and 0x80 added.
#define ENV_FILE_ATTRIBUTE_MASK 0x3FA7u
NTSTATUS EnvFileSetAttributesW(PCWSTR path, ULONG attributes);
// A null time pointer leaves that time unchanged.
NTSTATUS EnvFileSetBasicInfoW(PCWSTR path, const LARGE_INTEGER* creationTime, const LARGE_INTEGER* lastAccessTime,
                              const LARGE_INTEGER* lastWriteTime, const LARGE_INTEGER* changeTime,
                              ULONG attributes);
