// Inside the kernel: raising an exception code towards the innermost guard.
#pragma once

#include "platform/nt/ntdef.h"

namespace ntsim::kernel {

void InstallFaultHandlers();
// Reaches the innermost PlatGuardedCall with `code`, or ends the process (exit 30).
[[noreturn]] void RaiseCode(NTSTATUS code);

}  // namespace ntsim::kernel
