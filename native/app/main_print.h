#pragma once

#include "platform/nt/ntdef.h"

// 8-bit printf-style text of at most 2047 characters, always to the boot screen (also
// when the console driver is open), then the same text to the kernel debugger.
void MainPrintf(const char* format, ...);
