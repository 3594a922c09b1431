// zelprobe: a tiny native program, written against platform/nt only, for the start-up, boot and
// run tests. It shows its command line on the boot screen, then does what its words ask: "conio"
// (opens the console driver and shows the status), "key" (reads one key record and shows its make
// code), "keys" (shows the make code of every key record until the machine ends it), "reboot",
// "shutdown", "trap"; otherwise it just ends.
#include "platform/nt/nt.h"

namespace {

void Show(const WCHAR* text, USHORT chars) {
  UNICODE_STRING s;
  s.Buffer = const_cast<PWSTR>(text);
  s.Length = static_cast<USHORT>(chars * sizeof(WCHAR));
  s.MaximumLength = s.Length;
  NtDisplayString(&s);
}

bool HasWord(const UNICODE_STRING& line, const char* word) {
  const USHORT n = line.Length / sizeof(WCHAR);
  USHORT len = 0;
  while (word[len]) ++len;
  for (USHORT start = 0; start + len <= n; ++start) {
    bool before = start == 0 || line.Buffer[start - 1] == u' ';
    bool after = start + len == n || line.Buffer[start + len] == u' ';
    if (!before || !after) continue;
    USHORT i = 0;
    while (i < len && line.Buffer[start + i] == static_cast<WCHAR>(word[i])) ++i;
    if (i == len) return true;
  }
  return false;
}

void ShowHex(const WCHAR* label, USHORT labelChars, uint32_t v) {
  WCHAR text[12] = {u' ', u'0', u'x'};
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < 8; ++i) text[3 + i] = static_cast<WCHAR>(kDigits[(v >> (28 - 4 * i)) & 15]);
  text[11] = u'\n';
  Show(label, labelChars);
  Show(text, 12);
}

NTSTATUS OpenDevice(WCHAR* name, USHORT chars, HANDLE* h) {
  UNICODE_STRING us;
  us.Buffer = name;
  us.Length = static_cast<USHORT>(chars * sizeof(WCHAR));
  us.MaximumLength = us.Length;
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb;
  return NtCreateFile(h, GENERIC_READ | SYNCHRONIZE, &oa, &iosb, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      FILE_OPEN, 0, nullptr, 0);
}

// Whether the console driver of a rescue start is there: shows the open's status.
void OpenConio() {
  static WCHAR name[] = u"\\Device\\Conio";
  HANDLE h = nullptr;
  NTSTATUS s = OpenDevice(name, sizeof name / sizeof(WCHAR) - 1, &h);
  static const WCHAR kLabel[] = u"zelprobe conio";
  ShowHex(kLabel, sizeof kLabel / sizeof(WCHAR) - 1, static_cast<uint32_t>(s));
  if (NT_SUCCESS(s)) NtClose(h);
}

// Key records from the first keyboard, as a native program reads them: a pending read, then a wait.
void ReadKeys(bool all) {
  static WCHAR name[] = u"\\Device\\KeyboardClass0";
  HANDLE h = nullptr;
  NTSTATUS s = OpenDevice(name, sizeof name / sizeof(WCHAR) - 1, &h);
  if (!NT_SUCCESS(s)) {
    static const WCHAR kNoKbd[] = u"zelprobe: no keyboard";
    ShowHex(kNoKbd, sizeof kNoKbd / sizeof(WCHAR) - 1, static_cast<uint32_t>(s));
    return;
  }
  do {
    IO_STATUS_BLOCK iosb;
    KEYBOARD_INPUT_DATA record{};
    LARGE_INTEGER offset;
    offset.QuadPart = 0;
    s = NtReadFile(h, nullptr, nullptr, nullptr, &iosb, &record, sizeof record, &offset, nullptr);
    if (s == STATUS_PENDING) NtWaitForSingleObject(h, FALSE, nullptr);
    static const WCHAR kKey[] = u"zelprobe key";
    ShowHex(kKey, sizeof kKey / sizeof(WCHAR) - 1, record.MakeCode);
  } while (all);
  NtClose(h);
}

}  // namespace

void NtProcessStartup(PPEB Peb) {
  const UNICODE_STRING& line = Peb->ProcessParameters->CommandLine;
  static const WCHAR kHead[] = u"zelprobe sees: ";
  Show(kHead, sizeof kHead / sizeof(WCHAR) - 1);
  Show(line.Buffer, line.Length / sizeof(WCHAR));
  Show(u"\n", 1);
  if (HasWord(line, "conio")) OpenConio();
  if (HasWord(line, "key")) ReadKeys(false);
  if (HasWord(line, "keys")) ReadKeys(true);
  if (HasWord(line, "trap")) DbgBreakPoint();
  if (HasWord(line, "reboot") || HasWord(line, "shutdown")) {
    NTSTATUS s = NtShutdownSystem(HasWord(line, "reboot") ? ShutdownReboot : ShutdownNoReboot);
    (void)s;
    static const WCHAR kBack[] = u"zelprobe: the shutdown call returned\n";
    Show(kBack, sizeof kBack / sizeof(WCHAR) - 1);
  }
  NtTerminateProcess(NtCurrentProcess(), 0);
}
