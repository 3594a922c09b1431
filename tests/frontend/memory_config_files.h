// Configuration files held in memory, by Win32 path compared without regard to case, with
// paths that cannot be read or written.
#pragma once

#include <map>
#include <set>
#include <string>

#include "frontend/config_files.h"

class MemoryConfigFiles : public TConfigFiles {
 public:
  MemoryConfigFiles() { SetConfigFiles(this); }
  ~MemoryConfigFiles() override { SetConfigFiles(nullptr); }

  bool Exists(const std::string& path) override;
  std::string Read(const std::string& path) override;
  void Write(const std::string& path, const std::string& bytes) override;

  void Put(const std::string& path, const std::string& bytes) { files_[Key(path)] = bytes; }
  // The bytes of a file; a missing one is an empty string with exists false.
  std::string Get(const std::string& path, bool* exists = nullptr) const;
  void FailReads(const std::string& path) { unreadable_.insert(Key(path)); }
  void FailWrites(const std::string& path) { unwritable_.insert(Key(path)); }
  int writes = 0;

 private:
  static std::string Key(const std::string& path);
  std::map<std::string, std::string> files_;
  std::set<std::string> unreadable_, unwritable_;
};
