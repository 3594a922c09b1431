// Translation of key records into UTF-16 characters over a layout table.
#include "native/env/env_kbd.h"
#include "platform/nt/ntkbd.h"

// Turns one key record into at most one UTF-16 character, with 0 meaning that the record gives
// none. EnvKeyTranslate maps the scan code to a virtual key and then treats it as a modifier, a
// lock key or a character key, in that order. Held modifiers and locks are kept in
// g_envKeyboardState and a pending accent in g_deadChar. Both carry over from call to call, so
// records have to be passed in the order they arrive, releases included.
extern ULONG g_envKeyboardState;

namespace {

// Accent waiting for its base character; 0 means none.
WCHAR g_deadChar = 0;

// Numeric-pad keys give the digit key of the same pad position.
BYTE PadDigitKey(BYTE vk) {
  switch (vk) {
    case ENV_VK_CLEAR: return ENV_VK_NUMPAD0 + 5;
    case ENV_VK_PRIOR: return ENV_VK_NUMPAD0 + 9;
    case ENV_VK_NEXT: return ENV_VK_NUMPAD0 + 3;
    case ENV_VK_END: return ENV_VK_NUMPAD0 + 1;
    case ENV_VK_HOME: return ENV_VK_NUMPAD0 + 7;
    case ENV_VK_LEFT: return ENV_VK_NUMPAD0 + 4;
    case ENV_VK_UP: return ENV_VK_NUMPAD0 + 8;
    case ENV_VK_RIGHT: return ENV_VK_NUMPAD0 + 6;
    case ENV_VK_DOWN: return ENV_VK_NUMPAD0 + 2;
    case ENV_VK_INSERT: return ENV_VK_NUMPAD0 + 0;
    case ENV_VK_DELETE: return ENV_VK_DECIMAL;
    default: return vk;
  }
}

bool LookUpPrefixed(const EnvKbdScanToVk* table, USHORT scan, USHORT* entry) {
  for (; table->Scan != 0; ++table) {
    if (table->Scan == scan) {
      *entry = table->Vk;
      return true;
    }
  }
  return false;
}

const BYTE* RowAt(const EnvKbdCharTable& table, ULONG index) {
  return (const BYTE*)table.Rows + (size_t)index * table.RowSize;
}

// Characters start after the key byte and the attribute byte, so column 1 is read from offset 4,
// low byte first.
WCHAR RowChar(const BYTE* row, ULONG column) {
  const BYTE* at = row + 2 + column * sizeof(WCHAR);
  return (WCHAR)(at[0] | (at[1] << 8));
}

}  // namespace

WCHAR EnvKeyboardGetDeadChar() { return g_deadChar; }

WCHAR EnvKeyTranslate(const EnvKbdLayout* table, USHORT scan, USHORT flags) {
  USHORT entry = 0;
  bool prefixed = false;
  bool prefixUnmatched = false;
  if (flags & (KEY_E0 | KEY_E1)) {
    const EnvKbdScanToVk* prefixTable = (flags & KEY_E0) ? table->ScanToVkE0 : table->ScanToVkE1;
    if (!prefixTable) return 0;
    prefixed = LookUpPrefixed(prefixTable, scan, &entry);
    // A code missing from the prefix table falls back to the plain table, but counts only if the
    // entry found there carries ENV_KBDEXT.
    prefixUnmatched = !prefixed;
  }
  if (!prefixed) {
    if (!table->ScanToVk) return 0;
    entry = table->ScanToVk[scan < table->ScanToVkLength ? scan : 0];
  }
  const USHORT entryFlags = entry & 0xFF00u;
  BYTE vk = (BYTE)(entry & 0xFFu);
  if (vk == 0) return 0;
  // E0-prefixed fake Shift codes and the like.
  if (prefixUnmatched && !(entryFlags & ENV_KBDEXT)) return 0;

  ULONG modBits = 0;
  switch (vk) {
    case ENV_VK_LSHIFT: case ENV_VK_RSHIFT: vk = ENV_VK_SHIFT; break;
    case ENV_VK_LCONTROL: case ENV_VK_RCONTROL: vk = ENV_VK_CONTROL; break;
    case ENV_VK_LMENU: vk = ENV_VK_MENU; break;
    case ENV_VK_RMENU:
      vk = ENV_VK_MENU;
      if (table->LocaleFlags & ENV_KLLF_ALTGR) modBits = ENV_KBDCTRL;
      break;
    default: break;
  }
  for (const EnvKbdVkToBit* m = table->Modifiers; m && m->Vk != 0; ++m) {
    if (m->Vk == vk) {
      modBits |= m->ModBits;
      break;
    }
  }
  if (modBits != 0) {
    // Extended keys keep their bits four places higher, so releasing one of a pair leaves the
    // other one held.
    if (entryFlags & ENV_KBDEXT) modBits <<= 4;
    if (flags & KEY_BREAK) {
      g_envKeyboardState &= ~modBits;
    } else {
      g_envKeyboardState |= modBits;
    }
    return 0;
  }

  if (flags & KEY_BREAK) return 0;
  // Reached only by presses of non-modifier keys, so Shift may go down between an accent and its
  // letter. From here on the accent is used up, even if this key gives no character.
  const WCHAR dead = g_deadChar;
  g_deadChar = 0;

  if (entryFlags & ENV_KBDNUMPAD) {
    vk = PadDigitKey(vk);
    if (!(g_envKeyboardState & ENV_KBD_STATE_NUMLOCK)) return 0;
  }
  // The indicator lights are left as they are.
  switch (vk) {
    case ENV_VK_CAPITAL: g_envKeyboardState ^= ENV_KBD_STATE_CAPSLOCK; return 0;
    case ENV_VK_NUMLOCK: g_envKeyboardState ^= ENV_KBD_STATE_NUMLOCK; return 0;
    case ENV_VK_SCROLL: g_envKeyboardState ^= ENV_KBD_STATE_SCROLLLOCK; return 0;
    default: break;
  }

  for (const EnvKbdCharTable* t = table->CharTables; t && t->Rows; ++t) {
    for (ULONG r = 0;; ++r) {
      const BYTE* row = RowAt(*t, r);
      if (row[0] == 0) break;
      if (row[0] != vk) continue;

      // Folds both halves of the modifier state: bit 0x20 selects column 2 just as bit 0x02 does.
      ULONG column = (g_envKeyboardState | (g_envKeyboardState >> 4)) & 7u;
      if ((row[1] & ENV_CAPLOK) && (g_envKeyboardState & ENV_KBD_STATE_CAPSLOCK)) column ^= 1u;
      if (column >= t->Columns) return 0;
      const WCHAR c = RowChar(row, column);
      if (c == WCH_NONE) return 0;
      if (c == WCH_DEAD) {
        // The accent itself stands in the next row, same column. A second dead key in succession
        // drops both accents.
        if (dead == 0) g_deadChar = RowChar(RowAt(*t, r + 1), column);
        return 0;
      }
      if (dead == 0) return c;
      for (const EnvKbdDeadKey* d = table->DeadKeys; d && d->Key != 0; ++d) {
        // Accent in the high half, base character in the low half: 0x00B4 and 0x0065 look up
        // 0x00B40065.
        if (d->Key == (((ULONG)dead << 16) | c)) return d->Composed;
      }
      return 0;
    }
  }
  return 0;
}
