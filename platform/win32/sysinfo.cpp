// The system folders of the simulated machine.
#include "platform/win32/internal.h"

namespace {

const char16_t kWindowsDirectory[] = u"C:\\WINDOWS";
const char16_t kSystemDirectory[] = u"C:\\WINDOWS\\system32";

// Both folders are plain ASCII, the same in every ANSI code page.
template <typename Char, size_t N>
UINT CopyFolder(const char16_t (&folder)[N], Char* buffer, UINT size) {
  constexpr UINT length = N - 1;
  if (!buffer || size <= length) return length + 1;
  for (UINT i = 0; i <= length; ++i) buffer[i] = static_cast<Char>(folder[i]);
  return length;
}

}  // namespace

WIN32_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopyFolder(kSystemDirectory, lpBuffer, uSize);
}

WIN32_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return CopyFolder(kSystemDirectory, lpBuffer, uSize);
}

WIN32_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  return CopyFolder(kWindowsDirectory, lpBuffer, uSize);
}

WIN32_API UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return CopyFolder(kWindowsDirectory, lpBuffer, uSize);
}
