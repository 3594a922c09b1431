// The program's own file as the machine sees it: the installation's folder on the machine and the
// program's name.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Builds the program's path from two sources: the install folder in the machine's registry and the
// file name of the running host executable. Both entry points get the path from ProgramPath and
// leave the buffer rules to CopyPath. The narrow one converts first, so its size counts bytes of
// the ANSI text.
const char kControlKey[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control";
const char kInstallFolder[] = "ZelmoranDir";

// Compares in lower case, so "Tool.EXE" is left as it is. The length check keeps the subtraction
// below from wrapping on short names.
bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".exe";
}

// The name of the host's program file, with ".exe" as the platform's programs carry it.
std::u16string ProgramName() {
  char path[PATH_MAX];
  // readlink adds no NUL, so the name is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  std::string name = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("program");
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name,
  // as for the fallback "program".
  name = name.substr(name.find_last_of('/') + 1);
  if (!EndsWithExe(name)) name += ".exe";
  std::u16string wide;
  if (!ToWide(CP_UTF8, name.data(), name.size(), wide)) wide.assign(name.begin(), name.end());
  return wide;
}

bool ProgramPath(std::u16string& path) {
  ntsim::Machine* m = CurrentMachine();
  if (!m) return false;
  ntsim::RegValue v;
  if (!m->RegGet(kControlKey, kInstallFolder, v) || (v.type != ntsim::kRegSz && v.type != ntsim::kRegExpandSz))
    return Fail(ERROR_FILE_NOT_FOUND);
  std::u16string folder = Utf16Of(v.data);
  // Registry text may carry its NUL in the data; without this cut the NUL would end up in the
  // middle of the joined path.
  folder = folder.substr(0, folder.find(u'\0'));
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  if (folder.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  path = folder + u"\\" + ProgramName();
  return true;
}

// The platform's rule for a buffer too small: cut, NUL-terminated, the size as result.
template <typename Char>
DWORD CopyPath(const std::basic_string<Char>& path, Char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, to leave room for the NUL. A path of 10 units fits in 11 and returns 10; with a
  // size of 10, nine units and a NUL are written and 10 is returned. A result equal to the size
  // therefore means the path was cut.
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
  }
  std::copy(path.begin(), path.begin() + (size - 1), buffer);
  buffer[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace
}  // namespace win32sim

using namespace win32sim;

WIN32_API DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  // Only a null module, the program itself, is known. Fail returns FALSE, which doubles as the 0
  // that marks failure here.
  if (hModule) return Fail(ERROR_MOD_NOT_FOUND);
  std::u16string path;
  if (!ProgramPath(path)) return 0;
  return CopyPath(path, lpFilename, nSize);
}

WIN32_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  if (hModule) return Fail(ERROR_MOD_NOT_FOUND);
  std::u16string path;
  if (!ProgramPath(path)) return 0;
  std::string narrow;
  if (!ToNarrow(CP_ACP, path.data(), path.size(), narrow)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return CopyPath(narrow, lpFilename, nSize);
}
