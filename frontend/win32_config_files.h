// The program's configuration files: Win32 files on the attached machine.
#pragma once

#include "frontend/config_files.h"

class TWin32ConfigFiles : public TConfigFiles {
 public:
  bool Exists(const std::string& path) override;
  std::string Read(const std::string& path) override;
  void Write(const std::string& path, const std::string& bytes) override;
};
