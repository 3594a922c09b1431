// Inside the kernel: the start-up record and the process heap.
#pragma once

#include <string>

#include "platform/nt/nt.h"

namespace ntsim::kernel {

// Builds the PEB and start-up parameters with this command line.
void SetupStartup(const std::u16string& commandLine, const std::u16string& imagePath);
PVOID ProcessHeap();
// A forked native process hands its terminate status to the parent.
void ReportTerminateStatus(NTSTATUS status);

}  // namespace ntsim::kernel
