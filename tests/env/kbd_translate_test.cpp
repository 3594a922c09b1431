// Translation of key records over the built-in US English layout and over
// small layouts made here.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "native/env/env.h"
#include "platform/nt/nt.h"

namespace {

// One keyboard record as the driver delivers it: the prefix and the press or release are in
// `flags`, not in the scan code.
struct Key {
  USHORT scan;
  USHORT flags;
};

// KEY_MAKE is 0, so M | E0 equals E0 alone; it is written out to show that the record is a press.
constexpr USHORT M = KEY_MAKE, B = KEY_BREAK, E0 = KEY_E0;

// Scan codes used below.
constexpr USHORT kA = 0x1E, k1 = 0x02, k2 = 0x03, k6 = 0x07, kLBracket = 0x1A, kEnter = 0x1C, kBack = 0x0E,
                 kLShift = 0x2A, kRShift = 0x36, kCtrl = 0x1D, kAlt = 0x38, kCaps = 0x3A, kNumLock = 0x45,
                 kPad8 = 0x48, kPadDel = 0x53, kSlash = 0x35, kTab = 0x0F, kEsc = 0x01, kF1 = 0x3B;

// The records are replayed in order, but only the last result and the final state are checked. A
// `last` of 0 normally means no character; for Ctrl+Shift+2 it is the NUL character itself, and
// the two look the same to the caller.
struct TranslateCase {
  const char* name;
  ULONG state;                // state word before the first record
  std::vector<Key> keys;
  WCHAR last;                 // what the last record gives
  ULONG stateAfter;           // state word after the last record
};

class EnvKeyTranslateUs : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(EnvKeyTranslateUs, Gives) {
  const TranslateCase& c = GetParam();
  // The state word is shared by all translations and outlives a test, so each case sets it before
  // its first record.
  EnvKeyboardSetState(c.state);
  // No case expects this value, so a case with an empty key list fails instead of passing by
  // accident.
  WCHAR got = 0xDEAD;
  for (const Key& k : c.keys) got = EnvKeyTranslate(&EnvKbdLayoutUs, k.scan, k.flags);
  EXPECT_EQ(got, c.last) << c.name;
  EXPECT_EQ(EnvKeyboardGetState(), c.stateAfter) << c.name;
}

constexpr ULONG CAPS = ENV_KBD_STATE_CAPSLOCK, NUM = ENV_KBD_STATE_NUMLOCK, SH = ENV_KBD_STATE_SHIFT,
                CT = ENV_KBD_STATE_CTRL, RSH = ENV_KBD_STATE_RSHIFT;

// CapsLock reverses Shift for letters only: with both on, A gives 'a' while 1 still gives '!'.
// Ctrl gives a character only where the layout has one, so Ctrl+A gives 0 and not 0x01, while
// Ctrl+[ gives 0x5B & 0x1F = 0x1B. A record with the E0 prefix is looked up in a table of its own:
// scan 0x1E is A without the prefix and nothing with it, and scan 0x48 with it is the gray Up key,
// which ignores NumLock.
INSTANTIATE_TEST_SUITE_P(
    Keys, EnvKeyTranslateUs,
    ::testing::Values(
        // Letters, digits, CapsLock and Shift.
        TranslateCase{"a", 0, {{kA, M}}, u'a', 0},
        TranslateCase{"A released", 0, {{kA, B}}, 0, 0},
        TranslateCase{"CapsLock A", CAPS, {{kA, M}}, u'A', CAPS},
        TranslateCase{"CapsLock Shift+A", CAPS, {{kLShift, M}, {kA, M}}, u'a', CAPS | SH},
        TranslateCase{"CapsLock 1", CAPS, {{k1, M}}, u'1', CAPS},
        TranslateCase{"Shift+1", 0, {{kLShift, M}, {k1, M}}, u'!', SH},
        TranslateCase{"CapsLock Shift+1", CAPS, {{kLShift, M}, {k1, M}}, u'!', CAPS | SH},
        TranslateCase{"Shift released", SH, {{kLShift, B}, {k1, M}}, u'1', 0},
        // Ctrl combinations.
        TranslateCase{"Ctrl+A", 0, {{kCtrl, M}, {kA, M}}, 0, CT},
        TranslateCase{"Ctrl+2", 0, {{kCtrl, M}, {k2, M}}, 0, CT},
        TranslateCase{"Ctrl+6", 0, {{kCtrl, M}, {k6, M}}, 0, CT},
        TranslateCase{"Ctrl+Shift+6", 0, {{kCtrl, M}, {kLShift, M}, {k6, M}}, 0x1E, CT | SH},
        TranslateCase{"Ctrl+Shift+2", 0, {{kCtrl, M}, {kLShift, M}, {k2, M}}, 0x00, CT | SH},
        TranslateCase{"Ctrl+[", 0, {{kCtrl, M}, {kLBracket, M}}, 0x1B, CT},
        TranslateCase{"Ctrl+Enter", 0, {{kCtrl, M}, {kEnter, M}}, 0x0A, CT},
        TranslateCase{"Ctrl+Backspace", 0, {{kCtrl, M}, {kBack, M}}, 0x7F, CT},
        TranslateCase{"Alt+A", 0, {{kAlt, M}, {kA, M}}, 0, ENV_KBD_STATE_ALT},
        TranslateCase{"right Ctrl", 0, {{kCtrl, M | E0}}, 0, ENV_KBD_STATE_RCTRL},
        TranslateCase{"right Alt", 0, {{kAlt, M | E0}}, 0, ENV_KBD_STATE_RALT},
        // Right Shift sets and clears bit 4, not bit 0.
        TranslateCase{"right Shift held", 0, {{kRShift, M}}, 0, RSH},
        TranslateCase{"right Shift+1", 0, {{kRShift, M}, {k1, M}}, u'!', RSH},
        TranslateCase{"right Shift released", RSH | SH, {{kRShift, B}}, 0, SH},
        // Keys with a fixed character.
        TranslateCase{"Enter", 0, {{kEnter, M}}, 0x0D, 0},
        TranslateCase{"Esc", 0, {{kEsc, M}}, 0x1B, 0},
        TranslateCase{"Backspace", 0, {{kBack, M}}, 0x08, 0},
        TranslateCase{"Tab", 0, {{kTab, M}}, 0x09, 0},
        TranslateCase{"space", 0, {{0x39, M}}, u' ', 0},
        TranslateCase{"F1", 0, {{kF1, M}}, 0, 0},
        // NumLock and the keypad.
        TranslateCase{"pad 8 NumLock off", 0, {{kPad8, M}}, 0, 0},
        TranslateCase{"pad 8 NumLock on", NUM, {{kPad8, M}}, u'8', NUM},
        TranslateCase{"NumLock key then pad 8", 0, {{kNumLock, M}, {kNumLock, B}, {kPad8, M}}, u'8', NUM},
        TranslateCase{"pad Del NumLock on", NUM, {{kPadDel, M}}, u'.', NUM},
        TranslateCase{"gray Up NumLock off", 0, {{kPad8, M | E0}}, 0, 0},
        TranslateCase{"gray Up NumLock on", NUM, {{kPad8, M | E0}}, 0, NUM},
        // E0 keys.
        TranslateCase{"pad Enter", 0, {{kEnter, M | E0}}, 0x0D, 0},
        TranslateCase{"pad /", 0, {{kSlash, M | E0}}, u'/', 0},
        TranslateCase{"fake Shift", 0, {{kLShift, M | E0}}, 0, 0},
        TranslateCase{"E0 A (not in the E0 table)", 0, {{kA, M | E0}}, 0, 0},
        TranslateCase{"E0 right Shift (extended entry)", 0, {{kRShift, M | E0}}, 0, RSH},
        TranslateCase{"Pause (E1)", 0, {{kCtrl, M | KEY_E1}}, 0, 0},
        // Scan codes of 127 and up.
        TranslateCase{"scan 127", 0, {{127, M}}, 0, 0},
        TranslateCase{"scan 200", 0, {{200, M}}, 0, 0},
        TranslateCase{"scan 0xFFFF", 0, {{0xFFFF, M}}, 0, 0},
        TranslateCase{"scan 126", 0, {{126, M}}, 0, 0},
        // Lock keys toggle on the press only.
        TranslateCase{"CapsLock press", 0, {{kCaps, M}}, 0, CAPS},
        TranslateCase{"CapsLock press and release", 0, {{kCaps, M}, {kCaps, B}}, 0, CAPS},
        TranslateCase{"CapsLock twice", 0, {{kCaps, M}, {kCaps, B}, {kCaps, M}}, 0, 0},
        TranslateCase{"ScrollLock", 0, {{0x46, M}}, 0, ENV_KBD_STATE_SCROLLLOCK}),
    [](const ::testing::TestParamInfo<TranslateCase>& info) {
      std::string name;
      // Test names cannot hold spaces or signs, so these become underscores. The cast matters
      // because isalnum is undefined for negative char values.
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum((unsigned char)*p) ? *p : '_';
      // Names that differ only in signs could become equal after the replacement; the index keeps
      // them unique.
      return name + "_" + std::to_string(info.index);
    });

// ---- small layouts ---------------------------------------------------------------

// Scan 1 = a, scan 2 = the dead accent key, scan 3 = right Alt (extended), scan 4 = Shift.
const USHORT kMiniScan[] = {0x00FF, 'A', 0xBA, ENV_VK_RMENU | ENV_KBDEXT, ENV_VK_LSHIFT};
// The bits add up to the set of held modifiers. The scan table yields left and right key codes,
// while this list names only the general ones, so a left Shift has to be matched to ENV_VK_SHIFT.
// The zero pair ends the list.
const EnvKbdVkToBit kMiniModifiers[] = {{ENV_VK_SHIFT, 1}, {ENV_VK_CONTROL, 2}, {ENV_VK_MENU, 4}, {0, 0}};
// The columns are unshifted and shifted. WCH_DEAD means that the accent is in the same column of
// the next row, so the 0xFF row must stay directly below its dead key. A row with key 0 ends the
// table.
const EnvKbdRow<2> kMiniRows[] = {
    {'A', ENV_CAPLOK, {u'a', u'A'}},
    {0xBA, 0, {WCH_DEAD, u'x'}},
    {0xFF, 0, {0x00B4, WCH_NONE}},  // the accent of the dead key above
    {0, 0, {0, 0}}};
// The row size travels with the table because rows with other column counts have other sizes. A
// null row pointer ends the list.
const EnvKbdCharTable kMiniTables[] = {{kMiniRows, 2, sizeof(EnvKbdRow<2>)}, {nullptr, 0, 0}};
// The key joins the accent in the upper 16 bits with the base character in the lower: 0x00B4 and
// 'a' make 0x00B40061, which composes to 0x00E1. There is no entry for 'A', and the failure test
// below relies on that.
const EnvKbdDeadKey kMiniDead[] = {{(0x00B4u << 16) | u'a', 0x00E1, 0}, {0, 0, 0}};
// Holds the end marker only, so every prefixed lookup comes up empty.
const EnvKbdScanToVk kNoPrefixed[] = {{0, 0}};

// Returned by value, so a test can change flags or remove tables in its own copy. The 5 is the
// number of entries in kMiniScan, with scan code 0 included.
EnvKbdLayout MiniLayout() {
  return EnvKbdLayout{kMiniModifiers, kMiniTables, kMiniDead, kMiniScan, 5, kNoPrefixed, kNoPrefixed, 0};
}

TEST(EnvKeyTranslateLayout, DeadKeyComposesWithTheNextKey) {
  const EnvKbdLayout layout = MiniLayout();
  EnvKeyboardSetState(0);
  EXPECT_EQ(EnvKeyTranslate(&layout, 2, M), 0);
  EXPECT_EQ(EnvKeyboardGetDeadChar(), 0x00B4);
  EXPECT_EQ(EnvKeyTranslate(&layout, 2, B), 0);  // a release keeps the accent pending
  EXPECT_EQ(EnvKeyboardGetDeadChar(), 0x00B4);
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), 0x00E1);
  EXPECT_EQ(EnvKeyboardGetDeadChar(), 0);
  // The accent is used once; the same key now gives its plain character.
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), u'a');
}

TEST(EnvKeyTranslateLayout, DeadKeyWithoutCompositionGivesNothing) {
  EnvKbdLayout layout = MiniLayout();
  EnvKeyboardSetState(0);
  EXPECT_EQ(EnvKeyTranslate(&layout, 2, M), 0);
  EXPECT_EQ(EnvKeyTranslate(&layout, 4, M), 0);  // Shift: a modifier keeps the accent
  EXPECT_EQ(EnvKeyboardGetDeadChar(), 0x00B4);
  // Shift is still held, so the key means 'A'. Since the pair has no entry, both the accent and
  // the letter are lost, and only the next press gives 'A'.
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), 0);  // no entry for accent + 'A'
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), u'A');
  EXPECT_EQ(EnvKeyTranslate(&layout, 4, B), 0);
  // Two dead keys in a row: the second one is used up by the first accent.
  EXPECT_EQ(EnvKeyTranslate(&layout, 2, M), 0);
  EXPECT_EQ(EnvKeyTranslate(&layout, 2, M), 0);
  EXPECT_EQ(EnvKeyboardGetDeadChar(), 0);
  layout.DeadKeys = nullptr;
  EXPECT_EQ(EnvKeyTranslate(&layout, 2, M), 0);
  // The 0 shows that the accent was still stored without a dead-key table: had it not been
  // pending, this key would have given 'a'.
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), 0);
}

TEST(EnvKeyTranslateLayout, AltGrLocaleFlag) {
  EnvKbdLayout layout = MiniLayout();
  EnvKeyboardSetState(0);
  EXPECT_EQ(EnvKeyTranslate(&layout, 3, M), 0);
  EXPECT_EQ(EnvKeyboardGetState(), ENV_KBD_STATE_RALT);
  // The key is released before the flag changes, so that each press and its release run under the
  // same flag.
  EXPECT_EQ(EnvKeyTranslate(&layout, 3, B), 0);
  layout.LocaleFlags = ENV_KLLF_ALTGR;
  EXPECT_EQ(EnvKeyTranslate(&layout, 3, M), 0);
  // With the flag set, one press of right Alt also counts as right Ctrl, and its release must
  // clear both bits.
  EXPECT_EQ(EnvKeyboardGetState(), ENV_KBD_STATE_RALT | ENV_KBD_STATE_RCTRL);
  EXPECT_EQ(EnvKeyTranslate(&layout, 3, B), 0);
  EXPECT_EQ(EnvKeyboardGetState(), 0u);
}

TEST(EnvKeyTranslateLayout, AbsentTables) {
  EnvKbdLayout layout = MiniLayout();
  EnvKeyboardSetState(0);
  layout.ScanToVkE0 = nullptr;
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M | E0), 0);
  layout.ScanToVkE1 = nullptr;
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M | KEY_E1), 0);
  // The missing prefix tables do not disturb a key without a prefix.
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), u'a');
  layout.ScanToVk = nullptr;
  // The length still says 5 here, so the lookup has to test the pointer as well as the range.
  EXPECT_EQ(EnvKeyTranslate(&layout, 1, M), 0);
}

TEST(EnvKeyTranslateLayout, BuiltInTableShape) {
  const EnvKbdLayout& us = EnvKbdLayoutUs;
  // 127 entries cover scan codes 0 to 126, which is why the cases above try both 126 and 127.
  EXPECT_EQ(us.ScanToVkLength, 127u);
  EXPECT_EQ(us.ScanToVk[0], 0x00FF);
  EXPECT_EQ(us.LocaleFlags, 0u);
  EXPECT_EQ(us.DeadKeys, nullptr);
  const BYTE columns[] = {3, 4, 2, 1};
  int n = 0;
  for (const EnvKbdCharTable* t = us.CharTables; t->Rows; ++t, ++n) {
    // Stops before `columns` is read past its end if the layout gains a table.
    ASSERT_LT(n, 4);
    EXPECT_EQ(t->Columns, columns[n]);
    // Two bytes come before the characters and each character takes two more, so rows of 3, 4, 2
    // and 1 columns take 8, 10, 6 and 4 bytes.
    EXPECT_EQ(t->RowSize, 2 + 2 * t->Columns);
  }
  EXPECT_EQ(n, 4);
}

}  // namespace
