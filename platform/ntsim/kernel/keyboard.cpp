// Keyboard class devices. Every unit reads from one key source: a key script
// (the usual case), a test feed, or the host terminal. A read that finds no
// key pends while more keys can still come; once a script is used up, a read
// could only wait for ever, so the process ends with the keys-exhausted status.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/ntsim/kernel/keyboard_internal.h"
#include "platform/ntsim/machine/disc.h"

namespace ntsim::kernel {

void SaveTerminalForRaw(const termios& mode);  // state.cpp

KeySource& Keys() {
  static KeySource k;
  return k;
}

namespace {

void EnterRawMode() {
  static bool done = false;
  if (done) return;
  done = true;
  termios mode{};
  if (tcgetattr(0, &mode) != 0) return;
  SaveTerminalForRaw(mode);
  termios raw = mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
}

void QueueName(const std::string& name) {
  std::vector<KeyStroke> strokes;
  std::string error;
  if (ParseKeyScript(name, strokes, error))
    for (const auto& k : strokes) Keys().queue.push_back(k);
}

// Turns the bytes the terminal has ready into key records; waits at most
// timeoutMs (-1 for ever) for the first one.
void FeedFromTerminal(int timeoutMs) {
  EnterRawMode();
  pollfd p{0, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  unsigned char bytes[64];
  ssize_t n = read(0, bytes, sizeof bytes);
  if (n <= 0) {
    Keys().terminal = false;  // end of input: no more keys can come
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if (c == 0x1B && i + 2 < n && bytes[i + 1] == '[') {
      const char* arrow = bytes[i + 2] == 'A' ? "Up" : bytes[i + 2] == 'B' ? "Down"
                        : bytes[i + 2] == 'C' ? "Right" : bytes[i + 2] == 'D' ? "Left" : nullptr;
      if (arrow) {
        QueueName(arrow);
        i += 2;
        continue;
      }
    }
    if (c == '\r' || c == '\n') QueueName("Enter");
    else if (c == 0x1B) QueueName("Esc");
    else if (c == 0x7F || c == 0x08) QueueName("Backspace");
    else if (c == '\t') QueueName("Tab");
    else if (c == ' ') QueueName("Space");
    else if (c > 0x20 && c < 0x7F) QueueName(std::string(1, static_cast<char>(c)));
  }
}

// The user's actions at the front of the script happen before the next key is read.
void RunActions() {
  auto& queue = Keys().queue;
  while (!queue.empty() && !queue.front().action.empty()) {
    const std::string action = queue.front().action;  // "Disc:F:what"
    queue.pop_front();
    std::string error;
    if (M() == nullptr || !ChangeDisc(*M(), action[5], action.substr(7), error))
      LogEvent("keys", "action " + action + " failed: " + error);
  }
}

void SignalEvent(HANDLE event, bool state) {
  if (!event) return;
  if (auto ev = FindAs<EventObject>(event, ObjKind::Event)) ev->signaled = state;
}

// Moves queued records into a buffer; returns the bytes filled.
ULONG Deliver(KeyboardObject& kbd, PVOID buffer, ULONG length) {
  auto* records = static_cast<KEYBOARD_INPUT_DATA*>(buffer);
  ULONG count = 0;
  ULONG room = length / sizeof(KEYBOARD_INPUT_DATA);
  while (count < room && !Keys().queue.empty() && Keys().queue.front().action.empty()) {
    KeyStroke k = Keys().queue.front();
    Keys().queue.pop_front();
    KEYBOARD_INPUT_DATA r{};
    r.UnitId = kbd.unit;
    r.MakeCode = k.makeCode;
    r.Flags = k.flags;
    std::memcpy(&records[count], &r, sizeof r);
    ++count;
    std::string details = std::string((k.flags & KEY_BREAK) ? "break " : "make ") + HexN(k.makeCode);
    if (k.flags & KEY_E0) details += " e0";
    if (k.flags & KEY_E1) details += " e1";
    LogEvent("key", details);
  }
  return count * static_cast<ULONG>(sizeof(KEYBOARD_INPUT_DATA));
}

void CompletePending(KeyboardObject& kbd, NTSTATUS status) {
  auto p = kbd.pending;
  kbd.pending = KeyboardObject::Pending{};
  ULONG bytes = status == STATUS_SUCCESS ? Deliver(kbd, p.buffer, p.length) : 0;
  SetIosb(p.iosb, status, bytes);
  SignalEvent(p.event, true);
}

[[noreturn]] void EndWithoutKeys(const std::string& why, const std::string& event) {
  std::string msg = "ntsim: " + why;
  if (!S().lastScreenLine.empty()) msg = "ntsim: last screen line: " + S().lastScreenLine + "\n" + msg;
  LogEvent("keys", event);
  EndProcess(kExitKeysExhausted, msg);
}

[[noreturn]] void KeysExhausted() {
  EndWithoutKeys("the key script ran out while the program waited for a key", "exhausted");
}

// Only an open keyboard delivers keys, and only while its source can still give one.
bool KeyPossible() {
  if (!Keys().queue.empty() || Keys().open || Keys().terminal) {
    for (const auto& [h, object] : S().handles)
      if (object->kind == ObjKind::Keyboard) return true;
  }
  return false;
}

// Long enough for any honest pause, far below what a user would take for a hang.
constexpr int kIdleDelayLimit = 100;

}  // namespace

std::shared_ptr<KeyboardObject> OpenKeyboard(uint16_t unit, const std::u16string& name) {
  auto kbd = std::make_shared<KeyboardObject>();
  kbd->unit = unit;
  kbd->name = name;
  return kbd;
}

NTSTATUS KeyboardRead(KeyboardObject& kbd, HANDLE event, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length) {
  if (!buffer || length < sizeof(KEYBOARD_INPUT_DATA)) return STATUS_BUFFER_TOO_SMALL;
  if (kbd.pending.active) return STATUS_DEVICE_BUSY;
  RunActions();
  if (Keys().queue.empty() && Keys().terminal) FeedFromTerminal(0);
  if (!Keys().queue.empty()) {
    ULONG bytes = Deliver(kbd, buffer, length);
    SetIosb(iosb, STATUS_SUCCESS, bytes);
    SignalEvent(event, true);
    return STATUS_SUCCESS;
  }
  if (!Keys().open && !Keys().terminal) KeysExhausted();
  kbd.pending.active = true;
  kbd.pending.buffer = buffer;
  kbd.pending.length = length;
  kbd.pending.iosb = iosb;
  kbd.pending.event = event;
  SignalEvent(event, false);
  return STATUS_PENDING;
}

NTSTATUS KeyboardWait(KeyboardObject& kbd, int64_t span) {
  if (!kbd.pending.active) return STATUS_SUCCESS;
  RunActions();
  if (Keys().queue.empty() && Keys().terminal) {
    int ms = span < 0 ? -1 : static_cast<int>(std::min<int64_t>(span / 10000, 0x7FFFFFFF));
    FeedFromTerminal(ms);
    if (Keys().queue.empty() && span < 0 && !Keys().terminal) KeysExhausted();
    if (Keys().queue.empty()) return span < 0 ? KeyboardWait(kbd, span) : STATUS_TIMEOUT;
  }
  if (!Keys().queue.empty()) {
    CompletePending(kbd, STATUS_SUCCESS);
    return STATUS_SUCCESS;
  }
  // Single-threaded: no key can arrive during a wait for ever.
  if (span < 0) KeysExhausted();
  PassTime(span);
  return STATUS_TIMEOUT;
}

NTSTATUS KeyboardCancel(KeyboardObject& kbd, PIO_STATUS_BLOCK iosb) {
  if (kbd.pending.active) CompletePending(kbd, STATUS_CANCELLED);
  SetIosb(iosb, STATUS_SUCCESS, 0);
  return STATUS_SUCCESS;
}

NTSTATUS KeyboardIoctl(KeyboardObject& kbd, PIO_STATUS_BLOCK iosb, ULONG code, PVOID in, ULONG inLength,
                       PVOID out, ULONG outLength) {
  KEYBOARD_INDICATOR_PARAMETERS ind{};
  switch (code) {
    case IOCTL_KEYBOARD_QUERY_INDICATORS:
      if (!out || outLength < sizeof ind) return STATUS_BUFFER_TOO_SMALL;
      ind.UnitId = kbd.unit;
      ind.LedFlags = kbd.leds;
      std::memcpy(out, &ind, sizeof ind);
      SetIosb(iosb, STATUS_SUCCESS, sizeof ind);
      return STATUS_SUCCESS;
    case IOCTL_KEYBOARD_SET_INDICATORS:
      if (!in || inLength < sizeof ind) return STATUS_BUFFER_TOO_SMALL;
      std::memcpy(&ind, in, sizeof ind);
      kbd.leds = ind.LedFlags;
      SetIosb(iosb, STATUS_SUCCESS, 0);
      return STATUS_SUCCESS;
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

void NoteDelayWithoutKeys() {
  if (KeyPossible()) {
    S().idleDelays = 0;
    return;
  }
  if (++S().idleDelays >= kIdleDelayLimit)
    EndWithoutKeys("the program polls for a key that no keyboard can give", "none possible");
}

bool WaitEventThroughKeyboard(HANDLE event, int64_t span, NTSTATUS& result) {
  for (auto& [h, object] : S().handles) {
    if (object->kind != ObjKind::Keyboard) continue;
    auto& kbd = static_cast<KeyboardObject&>(*object);
    if (kbd.pending.active && kbd.pending.event == event) {
      result = KeyboardWait(kbd, span);
      return true;
    }
  }
  return false;
}

}  // namespace ntsim::kernel
