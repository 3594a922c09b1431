/*
 * Reads and writes whole configuration files through Win32 handles. Each operation owns its handle
 * through a FileHandle, which closes it on a return and on an exception alike. Exists answers with
 * a plain bool, while Read and Write throw.
 */
#include "frontend/win32_config_files.h"

#include "platform/vcl/sysutils.h"
#include "platform/win32/win32.h"

namespace {

// Takes the error code from GetLastError, so it has to be called straight after the failed call.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw Exception(what + " \"" + path + "\". System error " + std::to_string(GetLastError()) + ".");
}

// Closes the handle however the caller leaves.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (Valid()) CloseHandle(handle_);
  }
  // A copy would close the same handle twice.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

// Tests whether the file can be opened for reading, so one that is present but denied counts as
// missing.
bool TWin32ConfigFiles::Exists(const std::string& path) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  return file.Valid();
}

std::string TWin32ConfigFiles::Read(const std::string& path) {
  FileHandle file(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.Valid()) Fail("Cannot open file", path);
  std::string bytes;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) Fail("Cannot read file", path);
    // A successful read of zero bytes marks the end: 5000 bytes arrive as 4096, 904 and 0.
    if (got == 0) return bytes;
    bytes.append(buffer, got);
  }
}

void TWin32ConfigFiles::Write(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS drops any earlier content, and share mode 0 keeps others out until the handle
  // closes.
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file.Valid()) Fail("Cannot create file", path);
  DWORD written = 0;
  if (!WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    Fail("Cannot write file", path);
}
