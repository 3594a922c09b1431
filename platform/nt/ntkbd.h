// Keyboard class driver records and control codes, and the control codes
// of the rescue system's console driver (\Device\Conio).
#pragma once

#include "platform/nt/ntdef.h"
#include "platform/nt/ntdisk.h"

// One key record as the keyboard class driver delivers it.
typedef struct _KEYBOARD_INPUT_DATA {
  USHORT UnitId;
  USHORT MakeCode;  // scan code
  USHORT Flags;     // KEY_*
  USHORT Reserved;
  ULONG ExtraInformation;
} KEYBOARD_INPUT_DATA, *PKEYBOARD_INPUT_DATA;

#define KEY_MAKE  0x0000u
#define KEY_BREAK 0x0001u
#define KEY_E0    0x0002u
#define KEY_E1    0x0004u

typedef struct _KEYBOARD_INDICATOR_PARAMETERS {
  USHORT UnitId;
  USHORT LedFlags;  // KEYBOARD_*_LOCK_ON
} KEYBOARD_INDICATOR_PARAMETERS, *PKEYBOARD_INDICATOR_PARAMETERS;

#define KEYBOARD_SCROLL_LOCK_ON 0x0001u
#define KEYBOARD_NUM_LOCK_ON    0x0002u
#define KEYBOARD_CAPS_LOCK_ON   0x0004u

#define IOCTL_KEYBOARD_BASE FILE_DEVICE_KEYBOARD
#define IOCTL_KEYBOARD_QUERY_ATTRIBUTES  CTL_CODE(IOCTL_KEYBOARD_BASE, 0x0000u, METHOD_BUFFERED, FILE_ANY_ACCESS)  // 0x000B0000
#define IOCTL_KEYBOARD_SET_TYPEMATIC     CTL_CODE(IOCTL_KEYBOARD_BASE, 0x0001u, METHOD_BUFFERED, FILE_ANY_ACCESS)  // 0x000B0004
#define IOCTL_KEYBOARD_SET_INDICATORS    CTL_CODE(IOCTL_KEYBOARD_BASE, 0x0002u, METHOD_BUFFERED, FILE_ANY_ACCESS)  // 0x000B0008
#define IOCTL_KEYBOARD_QUERY_TYPEMATIC   CTL_CODE(IOCTL_KEYBOARD_BASE, 0x0008u, METHOD_BUFFERED, FILE_ANY_ACCESS)  // 0x000B0020
#define IOCTL_KEYBOARD_QUERY_INDICATORS  CTL_CODE(IOCTL_KEYBOARD_BASE, 0x0010u, METHOD_BUFFERED, FILE_ANY_ACCESS)  // 0x000B0040

// Console driver of the rescue system: write text (input buffer = the text
// without terminator, output buffer = the same memory), and the request sent
// once right after the device opens.
#define IOCTL_CONIO_WRITE  0x45674004u
#define IOCTL_CONIO_ATTACH 0x45674008u

static_assert(sizeof(KEYBOARD_INPUT_DATA) == 12);
static_assert(offsetof(KEYBOARD_INPUT_DATA, MakeCode) == 2);
static_assert(offsetof(KEYBOARD_INPUT_DATA, Flags) == 4);
static_assert(offsetof(KEYBOARD_INPUT_DATA, ExtraInformation) == 8);
static_assert(sizeof(KEYBOARD_INDICATOR_PARAMETERS) == 4);
static_assert(IOCTL_KEYBOARD_SET_INDICATORS == 0xB0008u);
static_assert(IOCTL_KEYBOARD_QUERY_INDICATORS == 0xB0040u);
