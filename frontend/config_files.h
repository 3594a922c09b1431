// The files the unit Configs reads and writes, named by Win32 path. The program's go through
// platform/win32; a test puts its own in place.
#pragma once

#include <string>

class TConfigFiles {
 public:
  virtual ~TConfigFiles() = default;
  virtual bool Exists(const std::string& path) = 0;
  // The whole file. Throws Exception with the system's error text when it cannot be read.
  virtual std::string Read(const std::string& path) = 0;
  // Creates the file or replaces what it holds. Throws Exception with the system's error text.
  virtual void Write(const std::string& path, const std::string& bytes) = 0;
};

// The files in use; none set is an error of the program's start-up.
TConfigFiles& ConfigFiles();
void SetConfigFiles(TConfigFiles* files);
