/*
 * Checks characters, root and components in turn and writes the result only when all have passed,
 * so a refused path leaves the caller's string untouched.
 */
#include "frontend/backup_path.h"

#include <vector>

bool AbsoluteBackupPath(const std::string& path, std::string& absolute) {
  for (const char c : path)
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  std::string text = path;
  for (char& c : text)
    if (c == '/') c = '\\';
  if (text.size() < 4 || text[1] != ':' || text[2] != '\\') return false;
  const char letter = text[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
  std::vector<std::string> parts;
  std::string part;
  // Runs one step past the end so that the last component is stored too. "E:\a\..\b" pushes a,
  // drops it and keeps b; "E:\..\b" fails.
  for (size_t i = 3; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\\') {
      part += text[i];
      continue;
    }
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  }
  // A trailing backslash or dot names a folder, not the file.
  if (parts.empty() || text.back() == '\\' || text.back() == '.') return false;
  // Clearing bit 0x20 turns 'e' (0x65) into 'E' (0x45).
  absolute = std::string(1, static_cast<char>(letter & ~0x20)) + ":";
  for (const std::string& p : parts) absolute += "\\" + p;
  return true;
}
