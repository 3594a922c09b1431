// Boot-screen output, the rescue system's console driver and debugger output.
// Text goes to \Device\Conio while it is open, else to the boot screen.
#pragma once

#include "platform/nt/ntdef.h"

// Longest text one print carries; longer text is cut.
#define ENV_CONS_MAX_TEXT 2047u
// EnvConsOpen flag: open the console driver.
#define ENV_CONS_OPEN_CONIO 0x1u

ULONG EnvDbgPrint(PCSTR format, ...);
NTSTATUS EnvPrintf(PCSTR format, ...);
// Text of 2048 or more characters is cut at 2047.
VOID EnvConsPuts(PCSTR text);
VOID EnvConsPutsW(PCWSTR text);
NTSTATUS EnvConsWriteConio(PCSTR text);
NTSTATUS EnvConsOpen(ULONG flags);
NTSTATUS EnvConsClose();
// The console driver handle; 0 while it is not open.
HANDLE EnvConsHandle();
