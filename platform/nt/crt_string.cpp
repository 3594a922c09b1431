// 8-bit and UTF-16 string routines of the native library.
#include <cstdint>
#include <type_traits>

#include "platform/nt/crt.h"

namespace {

// The platform's "C" locale folds ASCII letters only, and compares folded
// to lower case (so '_' sorts after letters).
template <typename T>
T AsciiLower(T c) {
  // Anything outside A to Z, accented letters included, comes back unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<T>(c + ('a' - 'A')) : c;
}
template <typename T>
T AsciiUpper(T c) {
  return (c >= 'a' && c <= 'z') ? static_cast<T>(c - ('a' - 'A')) : c;
}

template <typename T>
int CompareFolded(const T* a, const T* b, size_t count) {
  using U = std::make_unsigned_t<T>;
  // Elements are compared unsigned, or bytes above 127 would sort before ASCII where char is
  // signed. The result is the difference of the folded codes: '_' against 'A' gives 95 - 97 = -2.
  for (size_t i = 0; i < count; ++i) {
    const int ca = AsciiLower(static_cast<U>(a[i]));
    const int cb = AsciiLower(static_cast<U>(b[i]));
    if (ca != cb) return ca - cb;
    // Both elements are equal here, so a zero means both strings ended; this is what makes a count
    // of SIZE_MAX usable for the unbounded forms.
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

#if !defined(_WIN32)  // Windows has them in its run-time (crt.h)
int _stricmp(const char* a, const char* b) { return CompareFolded(a, b, SIZE_MAX); }
int _strnicmp(const char* a, const char* b, size_t count) { return CompareFolded(a, b, count); }

char* _strupr(char* s) {
  for (char* p = s; *p != 0; ++p) *p = AsciiUpper(*p);
  return s;
}

char* _strlwr(char* s) {
  for (char* p = s; *p != 0; ++p) *p = AsciiLower(*p);
  return s;
}
#endif

size_t wcslen(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

size_t wcsnlen(const WCHAR* s, size_t maxCount) {
  // The limit is tested before the element is read, so text without a terminator is fine if
  // maxCount elements are readable.
  size_t n = 0;
  while (n < maxCount && s[n] != 0) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dest, const WCHAR* src) {
  size_t i = 0;
  // The test follows the copy, so the terminator is copied as well, even from an empty src.
  do {
    dest[i] = src[i];
  } while (src[i++] != 0);
  return dest;
}

WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) dest[i] = src[i];
  for (; i < count; ++i) dest[i] = 0;
  return dest;
}

WCHAR* wcscat(WCHAR* dest, const WCHAR* src) {
  wcscpy(dest + wcslen(dest), src);
  return dest;
}

WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count) {
  WCHAR* p = dest + wcslen(dest);
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) p[i] = src[i];
  // The terminator comes on top of count, so dest needs room for its own text, up to count
  // characters and one more.
  p[i] = 0;
  return dest;
}

int wcscmp(const WCHAR* a, const WCHAR* b) { return wcsncmp(a, b, SIZE_MAX); }

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    // Both 16-bit units are widened to int first, so the difference keeps its sign and cannot
    // overflow.
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    if (a[i] == 0) return 0;
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return CompareFolded(a, b, SIZE_MAX); }
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) { return CompareFolded(a, b, count); }

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // Matching before the end test lets a search for 0 return the terminator's address.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}
// The cast to const selects the overload above; without it this function would call itself.
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* found = nullptr;
  for (;; ++s) {
    // The scan runs to the end and keeps the latest match; a search for 0 finds the terminator.
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find) {
  const size_t n = wcslen(find);
  // The n == 0 part lets an empty find match at once, even in an empty s. Near the end of s,
  // wcsncmp stops at the terminator, so nothing beyond it is read.
  for (; *s != 0 || n == 0; ++s) {
    if (wcsncmp(s, find, n) == 0) return s;
    if (*s == 0) break;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* s, const WCHAR* find) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), find));
}

WCHAR* _wcsupr(WCHAR* s) {
  // Changes the text in place, so s must be writable and terminated.
  for (WCHAR* p = s; *p != 0; ++p) *p = AsciiUpper(*p);
  return s;
}

WCHAR* _wcslwr(WCHAR* s) {
  for (WCHAR* p = s; *p != 0; ++p) *p = AsciiLower(*p);
  return s;
}

WCHAR towupper(WCHAR c) { return AsciiUpper(c); }
WCHAR towlower(WCHAR c) { return AsciiLower(c); }
