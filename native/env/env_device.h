// Raw volumes ("\??\A:") and drives ("\??\PHYSICALDRIVE0") at 64-bit offsets.
#pragma once

#include "platform/nt/ntdef.h"

// Offset meaning: at the handle's current position.
#define ENV_DEVICE_CURRENT_OFFSET 0xFFFFFFFFFFFFFFFFull

// Tries four access masks by four share modes, then once more without a
// trailing backslash; asks for extended volume access on success.
NTSTATUS EnvDeviceOpenW(PCWSTR path, PHANDLE handle);
NTSTATUS EnvDeviceClose(HANDLE handle);
// A failed positioning is returned without reading or writing.
NTSTATUS EnvDeviceRead(HANDLE handle, ULONGLONG offset, PVOID buffer, ULONG length, PULONG count, ULONG ignored);
NTSTATUS EnvDeviceWrite(HANDLE handle, ULONGLONG offset, PCVOID buffer, ULONG length, PULONG count,
                        ULONG ignored);
NTSTATUS EnvDeviceIoControl(HANDLE handle, ULONG code, PVOID input, ULONG inputLength, PVOID output,
                            ULONG outputLength, PULONG returned, ULONG ignored);
