// Facts of one partition by its drive root ("C:\"): size, free space and label, and the
// number texts the wizards show.
#pragma once

#include <cstdint>
#include <string>

// The partition's length in bytes; 0 when it cannot be read.
uint64_t GetPartitionSize(const std::string& root);
// Bytes free for the calling user; -1 when they cannot be read.
int64_t GetDriveFreeSpace(const std::string& root);
// "[LABEL]": upper case for an upper-case root, lower case otherwise; "[]" for none.
std::string GetVolumeLabel(const std::string& root);

// "1234567" gives "1,234,567"; every character counts as a digit.
std::string FormatThousands(const std::string& digits);
// Digits with "," between groups as a number; 0 for a text that does not convert.
uint64_t StrToSize(const std::string& text);
