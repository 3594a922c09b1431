/*
 * Turns the raw bytes of BootExecute into a list of strings, changes one entry and turns the list
 * back into bytes. The scheduler runs the three functions in that order, and none of them touches
 * the registry.
 */
#include "frontend/script_boot_entry.h"

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsNativeProgramEntry(const std::u16string& entry) {
  // Kept in lower case, because only the entry's side of the comparison is folded.
  static const std::u16string kName = u"sorquent";
  if (entry.size() < kName.size()) return false;
  for (size_t i = 0; i < kName.size(); ++i)
    if (FoldAscii(entry[i]) != kName[i]) return false;
  return true;
}

}  // namespace

std::vector<std::u16string> SplitBootExecute(const std::vector<uint8_t>& data) {
  std::vector<std::u16string> entries;
  std::u16string current;
  // An odd last byte is left out. Units are little-endian: 73 00 gives 0x0073, 's'.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c != 0) {
      current += c;
      continue;
    }
    if (current.empty()) break;
    entries.push_back(std::move(current));
    // A moved-from string has no guaranteed content, so it is emptied for the next entry.
    current.clear();
  }
  return entries;
}

void InstallBootCommand(std::vector<std::u16string>& entries, const std::u16string& command) {
  for (std::u16string& entry : entries) {
    if (IsNativeProgramEntry(entry)) {
      entry = command;
      return;
    }
  }
  entries.push_back(command);
}

std::vector<uint8_t> JoinBootExecute(const std::vector<std::u16string>& entries) {
  std::vector<uint8_t> data;
  auto put = [&](char16_t c) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  };
  for (const std::u16string& entry : entries) {
    for (char16_t c : entry) put(c);
    put(0);
  }
  put(0);
  return data;
}
