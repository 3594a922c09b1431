/*
 * Makes a uniquely named folder under the system's temporary path and removes it with the object;
 * a failed creation leaves path_ empty, and then nothing is removed.
 */
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zeltest {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zeltest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (mkdtemp(name.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder " << pattern << ": " << std::strerror(errno);
    return;
  }
  path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace zeltest
