// Reading and setting BootExecute of a test machine as lists of UTF-16 entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/win32/win32_machine.h"

namespace frontendtest {

using Entries = std::vector<std::u16string>;

// The value's data as REG_MULTI_SZ of these entries, or these bytes exactly.
void SetBootExecute(win32test::Win32Machine& m, const Entries& entries);
void SetBootExecuteData(win32test::Win32Machine& m, const std::vector<uint8_t>& data);
// The entries up to the first empty one; nothing when the value is missing.
std::optional<Entries> BootExecute(const win32test::Win32Machine& m);
std::optional<std::vector<uint8_t>> BootExecuteData(const win32test::Win32Machine& m);

std::u16string BackupCommand(const std::u16string& drive);
std::u16string RestoreCommand();

}  // namespace frontendtest
