// The internal-error guard: a processor fault or debug trap inside a guarded step is
// caught instead of ending the process.
#pragma once

#include "platform/nt/guard.h"

// Runs routine(context) under the guard. After a fault it prints the call's name and
// "(): internal error\n" (nothing when name is null) and returns the fault's code; 0 when
// the routine returned normally.
NTSTATUS MainGuardedCall(const char* name, PLAT_GUARDED_ROUTINE routine, void* context);
