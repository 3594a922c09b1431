// Letter case through the native case tables; ANSI text through the ANSI code page.
#include <cstring>

#include "platform/nt/ntrtl.h"
#include "platform/win32/internal.h"

namespace {

DWORD CaseWide(LPWSTR text, DWORD length, bool upper) {
  if (!text) return 0;
  for (DWORD i = 0; i < length; ++i) text[i] = upper ? RtlUpcaseUnicodeChar(text[i]) : RtlDowncaseUnicodeChar(text[i]);
  return length;
}

DWORD CaseAnsi(LPSTR text, DWORD length, bool upper) {
  if (!text) return 0;
  std::u16string wide;
  if (!win32sim::ToWide(CP_ACP, text, length, wide, true)) return length;
  CaseWide(wide.data(), static_cast<DWORD>(wide.size()), upper);
  std::string narrow;
  bool usedDefault = false;
  // Text whose other case needs other bytes (or has none in the page) stays as it was.
  if (win32sim::ToNarrow(CP_ACP, wide.data(), wide.size(), narrow, &usedDefault) && !usedDefault &&
      narrow.size() == length)
    std::memcpy(text, narrow.data(), length);
  return length;
}

}  // namespace

namespace win32sim {

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s;
}

}  // namespace win32sim

WIN32_API DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) { return CaseWide(lpsz, cchLength, true); }
WIN32_API DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) { return CaseWide(lpsz, cchLength, false); }
WIN32_API DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) { return CaseAnsi(lpsz, cchLength, true); }
WIN32_API DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) { return CaseAnsi(lpsz, cchLength, false); }
