// The system folder of the simulated machine.
#include "platform/win32/internal.h"

namespace {

const char16_t kSystemDirectory[] = u"C:\\WINDOWS\\system32";
constexpr UINT kLength = sizeof kSystemDirectory / sizeof kSystemDirectory[0] - 1;

}  // namespace

WIN32_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  if (!lpBuffer || uSize <= kLength) return kLength + 1;
  for (UINT i = 0; i <= kLength; ++i) lpBuffer[i] = kSystemDirectory[i];
  return kLength;
}

WIN32_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  if (!lpBuffer || uSize <= kLength) return kLength + 1;
  for (UINT i = 0; i <= kLength; ++i) lpBuffer[i] = static_cast<char>(kSystemDirectory[i]);
  return kLength;
}
