// Boot-screen output, the rescue system's console driver and debugger output.
#include "native/env/env_cons.h"

#include <cstdarg>
#include <cstring>

#include "native/env/env_file.h"
#include "native/env/env_path.h"
#include "native/env/env_string.h"
#include "platform/nt/crt.h"
#include "platform/nt/ntkbd.h"
#include "platform/nt/ntpsapi.h"

namespace {

// Routes text to the console driver while g_conio is set and to the boot screen otherwise;
// debugger output takes its own path. EnvConsOpen and EnvConsClose switch the route by setting and
// clearing that handle. Printing goes through shared static buffers, so one call's text lasts only
// until the next.
constexpr size_t kBufferChars = ENV_CONS_MAX_TEXT + 1;

// Process-wide and reused by every call; the layer is single-threaded.
HANDLE g_conio = nullptr;
CHAR g_text[kBufferChars];
WCHAR g_printfWide[kBufferChars];
WCHAR g_putsWide[kBufferChars];

NTSTATUS DisplayWide(PCWSTR text, size_t chars) {
  UNICODE_STRING s;
  s.Buffer = const_cast<PWSTR>(text);
  // Lengths are in bytes: the longest text, 2047 characters, gives 4094, and 4096 with the
  // terminator, well within a USHORT.
  s.Length = (USHORT)(chars * sizeof(WCHAR));
  s.MaximumLength = (USHORT)(s.Length + sizeof(WCHAR));
  return NtDisplayString(&s);
}

// Boot screen: each 8-bit character through the ANSI code page.
NTSTATUS DisplayNarrow(PCSTR text, WCHAR* wide) {
  EnvStringAnsiToWide(wide, text);
  return DisplayWide(wide, wcslen(wide));
}

// Copies at most ENV_CONS_MAX_TEXT characters of text into the 8-bit buffer.
void TakeText(PCSTR text) {
  size_t n = 0;
  while (n < ENV_CONS_MAX_TEXT && text[n]) ++n;
  // memmove also copes with a caller passing text that already lies in g_text.
  std::memmove(g_text, text, n);
  g_text[n] = 0;
}

}  // namespace

HANDLE EnvConsHandle() { return g_conio; }

ULONG EnvDbgPrint(PCSTR format, ...) {
  // A local buffer keeps a debug print from disturbing g_text.
  CHAR text[kBufferChars];
  va_list args;
  va_start(args, format);
  _vsnprintf(text, ENV_CONS_MAX_TEXT, format, args);
  va_end(args);
  // _vsnprintf writes no terminator when the output fills the limit, so the last slot is set here.
  text[ENV_CONS_MAX_TEXT] = 0;
  // Passing the finished text through "%s" keeps its percent signs from being read as formats.
  return DbgPrint("%s", text);
}

NTSTATUS EnvPrintf(PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  _vsnprintf(g_text, ENV_CONS_MAX_TEXT, format, args);
  va_end(args);
  g_text[ENV_CONS_MAX_TEXT] = 0;
  if (g_conio) return EnvConsWriteConio(g_text);
  return DisplayNarrow(g_text, g_printfWide);
}

VOID EnvConsPuts(PCSTR text) {
  TakeText(text);
  if (g_conio) {
    EnvConsWriteConio(g_text);
  } else {
    DisplayNarrow(g_text, g_putsWide);
  }
}

VOID EnvConsPutsW(PCWSTR text) {
  const size_t chars = wcsnlen(text, ENV_CONS_MAX_TEXT);
  if (!g_conio) {
    DisplayWide(text, chars);
    return;
  }
  for (size_t i = 0; i < chars; ++i) g_text[i] = (CHAR)PlatWideToAnsi(text[i]);
  g_text[chars] = 0;
  EnvConsWriteConio(g_text);
}

NTSTATUS EnvConsWriteConio(PCSTR text) {
  // The driver may answer into its output buffer: the same memory as the text.
  const ULONG length = (ULONG)std::strlen(text);
  // The text may be overwritten by the call, so it must be writable memory; the print functions
  // here pass g_text.
  PVOID buffer = const_cast<PSTR>(text);
  ULONG returned = 0;
  return EnvFileIoControl(g_conio, IOCTL_CONIO_WRITE, buffer, length, buffer, length, &returned);
}

NTSTATUS EnvConsOpen(ULONG flags) {
  // Without the flag nothing is opened and an existing handle stays in use.
  if (!(flags & ENV_CONS_OPEN_CONIO)) return STATUS_SUCCESS;
  HANDLE handle = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      EnvFileOpenW(u"\\Device\\Conio", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &handle);
  if (!EnvStatusSucceeded(status)) {
    if (handle != INVALID_HANDLE_VALUE) EnvFileClose(handle);
    g_conio = nullptr;
    return status;
  }
  g_conio = handle;
  ULONG returned = 0;
  // The attach result does not affect the return value; the open handle alone selects the driver
  // route.
  EnvFileIoControl(g_conio, IOCTL_CONIO_ATTACH, nullptr, 0, nullptr, 0, &returned);
  return STATUS_SUCCESS;
}

NTSTATUS EnvConsClose() {
  if (g_conio) EnvFileClose(g_conio);
  // Clearing the handle sends later text to the boot screen and makes a second close harmless.
  g_conio = nullptr;
  return STATUS_SUCCESS;
}
