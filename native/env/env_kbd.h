// Keyboard input straight from the keyboard class driver, and its
// translation into UTF-16 characters. Keyboard handles use 0 for none.
#pragma once

#include "platform/nt/ntdef.h"
#include "native/env/env_kbdlayout.h"

// Keyboard state word.
#define ENV_KBD_STATE_SHIFT      0x001u  // left-hand keys
#define ENV_KBD_STATE_CTRL       0x002u
#define ENV_KBD_STATE_ALT        0x004u
#define ENV_KBD_STATE_RSHIFT     0x010u  // keys with the extended flag
#define ENV_KBD_STATE_RCTRL      0x020u
#define ENV_KBD_STATE_RALT       0x040u
#define ENV_KBD_STATE_CAPSLOCK   0x100u
#define ENV_KBD_STATE_NUMLOCK    0x200u
#define ENV_KBD_STATE_SCROLLLOCK 0x400u

// Character result of EnvConsReadKey when no key can be read.
#define ENV_KEY_NONE 0xFFFFu

// Number of keyboard class devices tried.
#define ENV_KBD_DEVICES 3u

// 0, or 0xC0000001 when no keyboard device opened.
NTSTATUS EnvConsConnectKeyboard();
NTSTATUS EnvConsDisconnectKeyboard();
// One timed read of one key record; timeout relative, in 100 ns units (negative).
NTSTATUS EnvKeyboardRead(PUSHORT scan, PUSHORT flags, LONGLONG timeout, ULONG device);
NTSTATUS EnvConsReadScanCode(PUSHORT scan, PUSHORT flags, BOOLEAN noWait);
// Updates the keyboard state; 0 = no character.
WCHAR EnvKeyTranslate(const EnvKbdLayout* table, USHORT scan, USHORT flags);
// Reads key records until one gives a character; ENV_KEY_NONE without a keyboard.
WCHAR EnvConsReadKey(PUSHORT scan, ULONG ignored, BOOLEAN noWait);

// The process-wide keyboard state word and pending dead character.
ULONG EnvKeyboardGetState();
VOID EnvKeyboardSetState(ULONG state);
WCHAR EnvKeyboardGetDeadChar();
// Handle of keyboard class device 0 to 2, and the primary one; 0 = not open.
HANDLE EnvKeyboardHandle(ULONG device);
HANDLE EnvKeyboardPrimaryHandle();
