// A small native program for the start-up tests: what it does is chosen by
// the last word of its command line.
#include <string>

#include "platform/nt/nt.h"

namespace {

void Show(const std::u16string& text) {
  UNICODE_STRING us;
  us.Buffer = const_cast<PWSTR>(text.c_str());
  // Both lengths count bytes, two for each UTF-16 unit, and only the maximum includes the
  // terminator: "key" gives 6 and 8.
  us.Length = static_cast<USHORT>(text.size() * 2);
  us.MaximumLength = static_cast<USHORT>(us.Length + 2);
  NtDisplayString(&us);
}

std::u16string Hex(ULONG v) {
  WCHAR buf[16];
  _snwprintf(buf, 16, u"0x%X", v);
  return buf;
}

// Comes back only if the keyboard cannot be opened. After that the loop has no exit, so the
// process has to be ended from outside.
void ReadKeys() {
  std::u16string name = u"\\Device\\KeyboardClass0";
  UNICODE_STRING us{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2 + 2), name.data()};
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE kbd = nullptr;
  IO_STATUS_BLOCK iosb{};
  if (NtCreateFile(&kbd, 0x80100000u, &oa, &iosb, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0,
                   nullptr, 0) != STATUS_SUCCESS)
    return;
  for (;;) {
    KEYBOARD_INPUT_DATA r{};
    LARGE_INTEGER zero{};
    if (NtReadFile(kbd, nullptr, nullptr, nullptr, &iosb, &r, sizeof r, &zero, nullptr) == STATUS_SUCCESS)
      Show(u"key " + Hex(r.MakeCode) + u"\n");
  }
}

}  // namespace

void NtProcessStartup(PPEB Peb) {
  const UNICODE_STRING& cmd = Peb->ProcessParameters->CommandLine;
  std::u16string line(cmd.Buffer, cmd.Length / 2);
  Show(u"command line: " + line + u"\n");
  // Without a space rfind gives npos, and adding 1 wraps it to 0, so the whole line is taken as
  // the word.
  std::u16string last = line.substr(line.rfind(u' ') + 1);
  if (last == u"reboot") NtShutdownSystem(ShutdownReboot);
  if (last == u"keys") ReadKeys();
  if (last == u"trap") DbgBreakPoint();
  // Reached for other words too, and whenever one of the calls above returns. A native entry point
  // has no caller to go back to, so it must end the process itself.
  NtTerminateProcess(NtCurrentProcess(), STATUS_SUCCESS);
}
