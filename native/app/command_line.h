// Splitting of the chosen command line into the argument block.
#pragma once

#include "platform/nt/ntdef.h"

// The argument block: pointer slots followed by the argument text, one allocation
// that lives until the process ends (Target and ScriptPath point into it).
constexpr uint32_t kArgumentSlots = 130;       // the last one holds the terminating null
constexpr uint32_t kArgumentTextChars = 260;   // all arguments with their terminators
constexpr uint32_t kArgumentBlockBytes =
    kArgumentSlots * sizeof(WCHAR*) + kArgumentTextChars * sizeof(WCHAR);

// Splits a zero-terminated UTF-16 command line. Returns the null-terminated vector
// inside a new argument block and stores the number of arguments, or returns null:
// count 0 when the block cannot be had, -1 when the line is beyond the block's limits.
// Nothing is ever written outside the block.
WCHAR** SplitCommandLine(const WCHAR* text, int32_t* count);
