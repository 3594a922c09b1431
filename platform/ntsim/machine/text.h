// Small text helpers shared by the machine model's parsers (not part of the public API).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ntsim::text {

std::string Upper(const std::string& s);
bool IEquals(const std::string& a, const std::string& b);

// Splits a line into words: blanks separate, "..." groups (a doubled "" is one quote).
// A word of the form key="a b" keeps key= and the unquoted value. Fails on an open quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error);
// Quotes a word for SplitWords when it needs it.
std::string QuoteWord(const std::string& word);

// True when the text holds a line break (LF or CR): a one-line record cannot keep it.
bool HoldsLineBreak(const std::string& s);
// The text with control bytes shown as \n, \r, \t, \0 or \xHH, for messages.
std::string Printable(const std::string& s);

// "123", "0x7B"; false on junk or overflow.
bool ParseU64(const std::string& s, uint64_t& out);
// "64MiB", "512KiB", "1GiB", "4096" (bytes).
bool ParseBytes(const std::string& s, uint64_t& out);
std::string FormatBytes(uint64_t bytes);  // "64MiB" when exact, else the number
std::string Hex(uint64_t v, int width = 0);  // "0x1C" / zero-padded to width digits

std::string ToHexBytes(const std::vector<uint8_t>& data);
bool FromHexBytes(const std::string& s, std::vector<uint8_t>& out);  // blanks and commas ignored

bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);
bool MakeDirs(const std::string& path, std::string& error);
std::string Join(const std::string& dir, const std::string& name);
bool AppendToFile(const std::string& path, const std::string& text);

}  // namespace ntsim::text

namespace ntsim {
struct RegValue;
// The registry store file itself (used at creation, before the machine can be opened).
bool LoadRegistryFile(const std::string& path, std::vector<RegValue>& values, std::vector<std::string>& keys,
                      std::string& error);
bool WriteRegistryFile(const std::string& path, const std::vector<RegValue>& values,
                       const std::vector<std::string>& keys, std::string& error);
// Size of a file or block device in bytes; false if it cannot be opened.
bool HostFileSize(const std::string& path, uint64_t& size);
}  // namespace ntsim
