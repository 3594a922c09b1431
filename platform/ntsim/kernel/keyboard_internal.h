// Inside the kernel: the keyboard class devices and their key source.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntsim/kernel/kernel.h"

namespace ntsim::kernel {

struct KeySource {
  std::deque<KeyStroke> queue;
  bool open = false;      // more keys may still come (test feed)
  bool terminal = false;  // keys come from the host terminal
};
KeySource& Keys();

struct KeyboardObject : Object {
  KeyboardObject() : Object(ObjKind::Keyboard) {}
  std::u16string NtName() const override { return name; }
  std::u16string name;
  uint16_t unit = 0;
  uint16_t leds = 0;
  struct Pending {
    bool active = false;
    PVOID buffer = nullptr;
    ULONG length = 0;
    PIO_STATUS_BLOCK iosb = nullptr;
    HANDLE event = nullptr;
  } pending;
};

std::shared_ptr<KeyboardObject> OpenKeyboard(uint16_t unit, const std::u16string& name);
NTSTATUS KeyboardRead(KeyboardObject& kbd, HANDLE event, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length);
// Waits for the pending read to complete: span < 0 waits for ever.
NTSTATUS KeyboardWait(KeyboardObject& kbd, int64_t span);
NTSTATUS KeyboardCancel(KeyboardObject& kbd, PIO_STATUS_BLOCK iosb);
NTSTATUS KeyboardIoctl(KeyboardObject& kbd, PIO_STATUS_BLOCK iosb, ULONG code, PVOID in, ULONG inLength,
                       PVOID out, ULONG outLength);
// A delay in which no key can come counts towards the no-key ending: a program that only
// polls for a key that no keyboard can give would spin for ever, so the process ends with the
// keys-exhausted status.
void NoteDelayWithoutKeys();
// A wait on an event that a pending keyboard read will set: true when one was found (result filled).
bool WaitEventThroughKeyboard(HANDLE event, int64_t span, NTSTATUS& result);

}  // namespace ntsim::kernel
