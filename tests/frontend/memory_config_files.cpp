/*
 * Files live in a map and failures in two sets, all indexed through Key, so spellings that differ
 * only in case reach one entry.
 */
#include "tests/frontend/memory_config_files.h"

#include "platform/vcl/sysutils.h"

std::string MemoryConfigFiles::Key(const std::string& path) { return UpperCase(path); }

bool MemoryConfigFiles::Exists(const std::string& path) { return files_.count(Key(path)) > 0; }

std::string MemoryConfigFiles::Read(const std::string& path) {
  // Checked before the lookup, so a path marked by FailReads throws even if never stored, though
  // Exists ignores the mark.
  if (unreadable_.count(Key(path))) throw Exception("Access is denied");
  const auto it = files_.find(Key(path));
  if (it == files_.end()) throw Exception("The system cannot find the file specified");
  return it->second;
}

void MemoryConfigFiles::Write(const std::string& path, const std::string& bytes) {
  if (unwritable_.count(Key(path))) throw Exception("The system cannot find the path specified");
  // Refused writes and Put leave this count alone.
  ++writes;
  files_[Key(path)] = bytes;
}

std::string MemoryConfigFiles::Get(const std::string& path, bool* exists) const {
  const auto it = files_.find(Key(path));
  if (exists) *exists = it != files_.end();
  return it == files_.end() ? std::string() : it->second;
}
