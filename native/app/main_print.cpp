#include "native/app/main_print.h"

#include <cstdarg>

#include "platform/nt/crt.h"
#include "platform/nt/ntpsapi.h"

namespace {

constexpr size_t kPrintChars = 2048;  // 2047 characters of text and the terminator

char g_text[kPrintChars];
WCHAR g_wide[kPrintChars];

}  // namespace

void MainPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  _vsnprintf(g_text, kPrintChars - 1, format, args);
  va_end(args);
  g_text[kPrintChars - 1] = 0;  // a cut text carries no terminator of its own

  size_t n = 0;
  for (; g_text[n] != 0; ++n) g_wide[n] = PlatAnsiToWide(static_cast<UCHAR>(g_text[n]));
  g_wide[n] = 0;
  UNICODE_STRING text;
  text.Length = static_cast<USHORT>(n * sizeof(WCHAR));
  text.MaximumLength = static_cast<USHORT>(text.Length + sizeof(WCHAR));
  text.Buffer = g_wide;
  NtDisplayString(&text);
  DbgPrint("%s", g_text);  // as text: the formatted output may hold a '%'
}
