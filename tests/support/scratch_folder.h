// A fresh empty temporary folder, removed with everything in it when the object goes.
#pragma once

#include <string>

namespace zeltest {

class ScratchFolder {
 public:
  ScratchFolder();  // fails the test when no folder can be made
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace zeltest
