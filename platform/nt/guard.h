// Stand-in for structured exception handling around a few guarded calls:
// a failed heap check (debug break, STATUS_BREAKPOINT) or a processor fault
// (STATUS_ACCESS_VIOLATION) inside the routine reaches the caller instead of
// ending the process.
#pragma once

#include "platform/nt/ntdef.h"

typedef void (*PLAT_GUARDED_ROUTINE)(void* context);

// Runs routine(context). Returns 0 when it returned normally, else the exception code that ended it.
NTSTATUS PlatGuardedCall(PLAT_GUARDED_ROUTINE routine, void* context);
