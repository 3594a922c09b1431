// The boot screen (standard output and the screen log) and the kernel
// debugger (the debug log).

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/ntsim/kernel/display_internal.h"
#include "platform/ntsim/kernel/kernel.h"
#include "platform/ntsim/machine/host_io.h"

namespace ntsim::kernel {

void ShowOnScreen(const std::string& utf8) {
  HostWrite(1, utf8.data(), utf8.size());
  if (Machine* m = M()) m->AppendScreen(utf8);
  NoteScreenText(utf8);
}

}  // namespace ntsim::kernel

using namespace ntsim::kernel;

NTSTATUS NTAPI NtDisplayString(PUNICODE_STRING String) {
  if (!String || (String->Length && !String->Buffer)) return STATUS_INVALID_PARAMETER;
  ShowOnScreen(Utf8Of(String));
  return STATUS_SUCCESS;
}

ULONG DbgPrint(PCSTR Format, ...) {
  if (!Format) return STATUS_INVALID_PARAMETER;
  va_list args;
  va_start(args, Format);
  va_list copy;
  va_copy(copy, args);
  int need = _vscprintf(Format, copy);
  va_end(copy);
  std::string text;
  if (need > 0) {
    std::vector<char> buffer(static_cast<size_t>(need) + 1);
    int n = _vsnprintf(buffer.data(), buffer.size(), Format, args);
    if (n < 0) n = need;
    text.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(args);
  // The debugger's text is 8-bit (code page 1252); the log is UTF-8.
  std::u16string wide;
  for (unsigned char c : text) wide += PlatAnsiToWide(c);
  if (ntsim::Machine* m = M()) m->AppendDebug(Utf8Of(wide));
  return STATUS_SUCCESS;
}
