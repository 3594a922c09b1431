// Temporary folders and process runs for the machine tests.
#pragma once

#include <string>
#include <vector>

namespace ntsimtest {

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& content);
std::vector<unsigned char> ReadBytes(const std::string& path, unsigned long long offset, size_t length);

struct RunResult {
  int exitCode = -1;  // -1: did not end normally (killed after the watchdog's 60 s)
  std::string out;
  std::string err;
};
// Runs a program with arguments (no shell), stdin from /dev/null; never waits more than 60 s.
RunResult RunProgram(const std::vector<std::string>& argv);

}  // namespace ntsimtest
