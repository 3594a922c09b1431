// Registry key open and value reads. A key handle of 0 means none.
#pragma once

#include "platform/nt/ntdef.h"

// Access of EnvRegKeyOpen: query and set value, create and enumerate
// subkeys, notify, read control.
#define ENV_REG_KEY_ACCESS 0x2001Fu

// root 0: the path is absolute. On failure *key = 0.
NTSTATUS EnvRegKeyOpen(HANDLE root, PCWSTR path, PHANDLE key);
NTSTATUS EnvRegKeyClose(HANDLE key);
// Copies at most `size` bytes of the value's data into buffer and keeps the
// copied text terminated. FALSE for a missing key or value, an empty value,
// data longer than size + 36 bytes, or no memory.
BOOLEAN EnvRegQueryValue(HANDLE root, PCWSTR keyPath, PCWSTR valueName, PVOID buffer, ULONG size);
