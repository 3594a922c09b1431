// The BootExecute list as the scheduler changes it: split from the value's UTF-16 data, the
// native program's entry replaced or appended, and joined again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the native program reads of BootExecute at most, in bytes.
inline constexpr size_t kBootExecuteLimit = 8192;

// Each string ends at a NUL unit; an empty string or the end of the data ends the list, and what
// follows the last NUL is dropped.
std::vector<std::u16string> SplitBootExecute(const std::vector<uint8_t>& data);
// Replaces the first entry that begins with "sorquent" in any letter case, or appends the command.
void InstallBootCommand(std::vector<std::u16string>& entries, const std::u16string& command);
// Each string and a NUL unit, then one more NUL unit (REG_MULTI_SZ).
std::vector<uint8_t> JoinBootExecute(const std::vector<std::u16string>& entries);
