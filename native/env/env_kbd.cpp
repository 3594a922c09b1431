// Keyboard connection and polling of the keyboard class devices.
#include "native/env/env_kbd.h"

#include <initializer_list>

#include "native/env/env_cons.h"
#include "native/env/env_file.h"
#include "native/env/env_path.h"
#include "native/env/env_time.h"
#include "platform/nt/crt.h"
#include "platform/nt/ntkbd.h"

// Shared with the translation (env_kbdtranslate.cpp).
ULONG g_envKeyboardState = 0;

namespace {

// Indexed by class device number; a null slot is a device that did not open.
HANDLE g_keyboards[ENV_KBD_DEVICES] = {};
// A second reference to the lowest-numbered open device, not a handle of its own. The read
// functions take null here to mean that no keyboard is connected.
HANDLE g_primary = nullptr;
// One key record, read into a process-wide buffer.
KEYBOARD_INPUT_DATA g_record;

constexpr LONGLONG kPollTimeout = -100000;  // 10 ms

HANDLE OpenKeyboard(ULONG device) {
  WCHAR name[32];
  _snwprintf(name, 32, u"\\Device\\KeyboardClass%d", (int)device);
  // _snwprintf writes no terminator when the text fills the buffer.
  name[31] = 0;
  EnvObjectName object(name);
  // Asynchronous I/O: the reads are timed by waits on the handle.
  for (ULONG options : {0u, (ULONG)FILE_DIRECTORY_FILE}) {
    HANDLE handle = nullptr;
    IO_STATUS_BLOCK iosb{};
    const NTSTATUS status = NtCreateFile(&handle, GENERIC_READ | SYNCHRONIZE, &object.attributes, &iosb, nullptr, 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, options, nullptr, 0);
    if (NT_SUCCESS(status)) return handle;
  }
  return nullptr;
}

}  // namespace

// One opened device is enough for success. The lock bits are combined over all devices, so
// CapsLock lit on any keyboard sets it in the shared state.
NTSTATUS EnvConsConnectKeyboard() {
  g_envKeyboardState = 0;
  NTSTATUS result = STATUS_UNSUCCESSFUL;
  for (ULONG i = 0; i < ENV_KBD_DEVICES; ++i) {
    g_keyboards[i] = OpenKeyboard(i);
    if (!g_keyboards[i]) continue;
    result = STATUS_SUCCESS;
    if (!g_primary) g_primary = g_keyboards[i];
    // Zeroed because the query's status is not looked at: a device that gives no answer then adds
    // no lock bits.
    KEYBOARD_INDICATOR_PARAMETERS indicators{};
    ULONG returned = 0;
    EnvFileIoControl(g_keyboards[i], IOCTL_KEYBOARD_QUERY_INDICATORS, nullptr, 0, &indicators, sizeof(indicators),
                     &returned);
    if (indicators.LedFlags & KEYBOARD_CAPS_LOCK_ON) g_envKeyboardState |= ENV_KBD_STATE_CAPSLOCK;
    if (indicators.LedFlags & KEYBOARD_NUM_LOCK_ON) g_envKeyboardState |= ENV_KBD_STATE_NUMLOCK;
    if (indicators.LedFlags & KEYBOARD_SCROLL_LOCK_ON) g_envKeyboardState |= ENV_KBD_STATE_SCROLLLOCK;
  }
  return result;
}

NTSTATUS EnvConsDisconnectKeyboard() {
  for (HANDLE& handle : g_keyboards) {
    if (handle) EnvFileClose(handle);
    handle = nullptr;
  }
  g_primary = nullptr;
  return STATUS_SUCCESS;
}

NTSTATUS EnvKeyboardRead(PUSHORT scan, PUSHORT flags, LONGLONG timeout, ULONG device) {
  if (device >= ENV_KBD_DEVICES || !g_keyboards[device]) return STATUS_UNSUCCESSFUL;
  HANDLE handle = g_keyboards[device];
  LARGE_INTEGER wait;
  wait.QuadPart = timeout;
  // The wait runs as an argument of the log call, so removing the log line would remove the wait.
  // Its result decides nothing; the read is issued either way.
  EnvDbgPrint("EnvEventWait status %x\n", EnvEventWait(&handle, &wait));

  IO_STATUS_BLOCK iosb;
  // Serves as the "not completed" mark: if it is still there after the second wait, no key
  // arrived.
  iosb.Status = STATUS_UNSUCCESSFUL;
  iosb.Information = 0;
  LARGE_INTEGER offset;
  // A handle opened for asynchronous I/O has no position of its own, so the read passes an
  // explicit offset.
  offset.QuadPart = 0;
  NTSTATUS status = NtReadFile(handle, nullptr, nullptr, nullptr, &iosb, &g_record, sizeof(g_record), &offset, nullptr);
  EnvDbgPrint("EnvFileRead 0-status %x\n", status);
  if (status == STATUS_PENDING) {
    EnvDelay(10);
    EnvDbgPrint("EnvEventWait status %x\n", EnvEventWait(&handle, &wait));
    if (iosb.Status == STATUS_UNSUCCESSFUL) {
      // Cancelled because a late completion would write into iosb, a local of this call, and into
      // g_record.
      EnvFileCancelIo(handle);
      return STATUS_UNSUCCESSFUL;
    }
    status = iosb.Status;
  }
  ULONG count = 0;
  if (EnvStatusSucceeded(status) || NT_WARNING(status)) {
    count = (ULONG)iosb.Information;
  } else if (status == STATUS_END_OF_FILE) {
    // Count stays 0 here, so end of file still leaves through the whole-record test below as
    // STATUS_UNSUCCESSFUL.
    status = STATUS_SUCCESS;
  }
  EnvDbgPrint("EnvFileRead status %x, returned %x\n", status, count);
  if (!NT_SUCCESS(status)) return status;
  // A reply without a whole record carries no key; the previous record must not come back.
  if (count < sizeof(g_record)) return STATUS_UNSUCCESSFUL;
  EnvDbgPrint("Scan %x, Make %x\n", g_record.MakeCode, g_record.Flags);
  *scan = g_record.MakeCode;
  *flags = g_record.Flags;
  return STATUS_SUCCESS;
}

// Sweeps the open devices in number order and returns the first key found. With noWait it makes
// one sweep and returns the last device's status; otherwise it sweeps until a key arrives or
// g_primary is null.
NTSTATUS EnvConsReadScanCode(PUSHORT scan, PUSHORT flags, BOOLEAN noWait) {
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  for (;;) {
    if (!g_primary) return status;
    for (ULONG i = 0; i < ENV_KBD_DEVICES; ++i) {
      if (!g_keyboards[i]) continue;
      status = EnvKeyboardRead(scan, flags, kPollTimeout, i);
      if (EnvStatusSucceeded(status)) return status;
    }
    if (noWait) return status;
  }
}

WCHAR EnvConsReadKey(PUSHORT scan, ULONG, BOOLEAN noWait) {
  if (!g_primary) return ENV_KEY_NONE;
  USHORT code = 0, flags = 0;
  WCHAR c = 0;
  // Records that yield no character are consumed, but still pass through EnvKeyTranslate so that
  // it can update the keyboard state. Even with noWait the loop goes on while records keep coming.
  do {
    if (!EnvStatusSucceeded(EnvConsReadScanCode(&code, &flags, noWait))) return ENV_KEY_NONE;
    c = EnvKeyTranslate(&EnvKbdLayoutUs, code, flags);
  } while (c == 0);
  // Written only along with a character; on ENV_KEY_NONE the caller's value is untouched.
  if (scan) *scan = code;
  return c;
}

ULONG EnvKeyboardGetState() { return g_envKeyboardState; }
VOID EnvKeyboardSetState(ULONG state) { g_envKeyboardState = state; }
// The handle stays owned by this module, and EnvConsDisconnectKeyboard closes it.
HANDLE EnvKeyboardHandle(ULONG device) { return device < ENV_KBD_DEVICES ? g_keyboards[device] : nullptr; }
HANDLE EnvKeyboardPrimaryHandle() { return g_primary; }
