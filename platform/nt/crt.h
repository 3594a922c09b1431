// C run-time routines of the native library, with the platform's semantics
// rather than the host C library's.
//
// Formatted print: "%s" and "%c" take the format's own width, "%S" and "%C"
// the other one (an 8-bit format takes UTF-16 text and the reverse); "%hs",
// "%hc" force 8 bits, "%ls", "%ws", "%lc", "%wc" force UTF-16. "%l" and "%h"
// mean 32 and 16 bits, "%I64" and "%ll" 64 bits, "%I32" 32 bits, "%I" the
// pointer width. Text that crosses widths goes through code page 1252.
// The _snprintf family returns the count of characters written, or -1 when
// the text did not fit: the buffer then holds the first `count` characters
// and NO terminator.
//
// UTF-16 string routines are C++ overloads on WCHAR (char16_t), since the
// host library owns the same names for its own wide type.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "platform/nt/ntdef.h"

// ---- formatted print ----------------------------------------------------------

int _snprintf(char* buffer, size_t count, const char* format, ...);
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args);
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// The counted form: like _snwprintf, but the text is always terminated
// (count > 0) and a text that did not fit gives -1.
int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
// Characters the formatted text would take, without terminator.
int _scprintf(const char* format, ...);
int _vscprintf(const char* format, va_list args);

// ---- 8-bit strings (the host's strlen, strcmp, memcpy ... come from <cstring>) --

// Case folding of the 8-bit routines is ASCII, as the platform's "C" locale. A Windows build's
// <cstring> declares these four itself, imported from the system's run-time, whose routines they
// are; there they are neither declared again nor defined by the native library.
#if !defined(_WIN32)
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t count);
char* _strupr(char* s);
char* _strlwr(char* s);
#endif

// ---- UTF-16 strings ---------------------------------------------------------------

size_t wcslen(const WCHAR* s);
size_t wcsnlen(const WCHAR* s, size_t maxCount);
WCHAR* wcscpy(WCHAR* dest, const WCHAR* src);
// As the platform: pads with zeros up to count, no terminator when src is longer.
WCHAR* wcsncpy(WCHAR* dest, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dest, const WCHAR* src);
// Appends at most count characters and always terminates.
WCHAR* wcsncat(WCHAR* dest, const WCHAR* src, size_t count);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
// Case folding of the wide routines is ASCII, as the platform's "C" locale;
// the Rtl routines (ntrtl.h) fold with the Unicode rules.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* s, const WCHAR* find);
WCHAR* wcsstr(WCHAR* s, const WCHAR* find);
WCHAR* _wcsupr(WCHAR* s);
WCHAR* _wcslwr(WCHAR* s);
WCHAR towupper(WCHAR c);
WCHAR towlower(WCHAR c);

// ---- code pages (one byte, one character; no mapping gives '?') ---------------------

WCHAR PlatAnsiToWide(UCHAR c);   // code page 1252
UCHAR PlatWideToAnsi(WCHAR c);
WCHAR PlatOemToWide(UCHAR c);    // code page 437
UCHAR PlatWideToOem(WCHAR c);
