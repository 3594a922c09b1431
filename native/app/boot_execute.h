// The BootExecute value: reading it, and choosing the program's entry among its entries.
#pragma once

#include "platform/nt/ntdef.h"

constexpr uint32_t kBootExecuteBytes = 8192;
// The read takes data of up to the buffer and 36 bytes more.
constexpr uint32_t kBootExecuteReadLimit = kBootExecuteBytes + 36;
// Zero-filled room for two more zero characters behind the value, so that the walk of
// the entries always ends inside the buffer.
constexpr uint32_t kBootExecuteBufferBytes = kBootExecuteBytes + 2 * sizeof(WCHAR);

extern const WCHAR kSessionManagerKey[];
extern const WCHAR kBootExecuteName[];

enum class BootExecuteResult {
  Read,        // the value was read into the buffer
  Unreadable,  // missing or empty: rescue-disc mode
  TooLarge,    // data longer than kBootExecuteReadLimit: the run says so and ends
  NotRead,     // present and within the limit, but the read failed (no memory): the run ends quietly
};

// Reads BootExecute into a buffer of kBootExecuteBufferBytes zero-filled bytes.
BootExecuteResult ReadBootExecute(WCHAR* buffer);

// The first entry whose first 8 characters are "sorquent" in any ASCII letter case, or
// null when none matches. The walk stops at the first empty entry; the value must end in
// two zero characters inside its buffer.
const WCHAR* FindCommandLineEntry(const WCHAR* value);
