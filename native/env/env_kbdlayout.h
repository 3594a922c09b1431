// Keyboard layout tables in the platform's layout-table form, and the
// built-in US English layout.
#pragma once

#include "platform/nt/ntdef.h"

// Virtual keys the translation names.
#define ENV_VK_CLEAR    0x0Cu
#define ENV_VK_SHIFT    0x10u
#define ENV_VK_CONTROL  0x11u
#define ENV_VK_MENU     0x12u
#define ENV_VK_CAPITAL  0x14u
#define ENV_VK_PRIOR    0x21u
#define ENV_VK_NEXT     0x22u
#define ENV_VK_END      0x23u
#define ENV_VK_HOME     0x24u
#define ENV_VK_LEFT     0x25u
#define ENV_VK_UP       0x26u
#define ENV_VK_RIGHT    0x27u
#define ENV_VK_DOWN     0x28u
#define ENV_VK_INSERT   0x2Du
#define ENV_VK_DELETE   0x2Eu
#define ENV_VK_NUMPAD0  0x60u
#define ENV_VK_DECIMAL  0x6Eu
#define ENV_VK_NUMLOCK  0x90u
#define ENV_VK_SCROLL   0x91u
#define ENV_VK_LSHIFT   0xA0u
#define ENV_VK_RSHIFT   0xA1u
#define ENV_VK_LCONTROL 0xA2u
#define ENV_VK_RCONTROL 0xA3u
#define ENV_VK_LMENU    0xA4u
#define ENV_VK_RMENU    0xA5u

// Flags in the high byte of a scan-code entry.
#define ENV_KBDEXT    0x100u  // extended key (right-hand modifier, gray key)
#define ENV_KBDNUMPAD 0x800u  // numeric-pad key

// Modifier bits of the modifier table.
#define ENV_KBDSHIFT 1u
#define ENV_KBDCTRL  2u
#define ENV_KBDALT   4u

// Row attribute: CapsLock applies.
#define ENV_CAPLOK 0x01u

#define WCH_NONE 0xF000u  // no character
#define WCH_DEAD 0xF001u  // dead key: its accent stands in the next row

// Locale flag: the right Alt acts as AltGr.
#define ENV_KLLF_ALTGR 0x1u

typedef struct _EnvKbdVkToBit {
  BYTE Vk;
  BYTE ModBits;
} EnvKbdVkToBit;  // ended by Vk 0

// One row: virtual key, attributes, then one character per column.
template <int Columns>
struct EnvKbdRow {
  BYTE Vk;
  BYTE Attributes;
  WCHAR Chars[Columns];
};

typedef struct _EnvKbdCharTable {
  const void* Rows;  // rows of RowSize bytes, ended by Vk 0; null ends the list
  BYTE Columns;
  BYTE RowSize;
} EnvKbdCharTable;

typedef struct _EnvKbdDeadKey {
  ULONG Key;  // accent << 16 | base character; 0 ends the table
  WCHAR Composed;
  USHORT Flags;
} EnvKbdDeadKey;

typedef struct _EnvKbdScanToVk {
  BYTE Scan;   // 0 ends the table
  USHORT Vk;   // virtual key with flags
} EnvKbdScanToVk;

typedef struct _EnvKbdLayout {
  const EnvKbdVkToBit* Modifiers;
  const EnvKbdCharTable* CharTables;
  const EnvKbdDeadKey* DeadKeys;     // may be null
  const USHORT* ScanToVk;            // may be null
  ULONG ScanToVkLength;
  const EnvKbdScanToVk* ScanToVkE0;  // may be null
  const EnvKbdScanToVk* ScanToVkE1;  // may be null
  ULONG LocaleFlags;
} EnvKbdLayout;

// The standard US English layout.
extern const EnvKbdLayout EnvKbdLayoutUs;
