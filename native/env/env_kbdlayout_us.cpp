// The built-in standard US English keyboard layout.
#include "native/env/env_kbdlayout.h"

namespace {

// Fits in the low byte and carries no flag. In the table below, bare N, X and P are these
// constants, while quoted 'N', 'X' and 'P' are letter keys.
constexpr USHORT N = 0x00FFu;  // scan code without a key
// X and P are flags for the high byte, combined with a virtual key in the low byte: ENV_VK_RSHIFT
// | X is 0x1A1 and ENV_VK_HOME | P is 0x824. A reader must mask the flags off before comparing
// keys.
constexpr USHORT X = ENV_KBDEXT;
constexpr USHORT P = ENV_KBDNUMPAD;
constexpr WCHAR NONE = WCH_NONE;

// Virtual keys of the punctuation keys.
constexpr BYTE kOem1 = 0xBA, kOemPlus = 0xBB, kOemComma = 0xBC, kOemMinus = 0xBD, kOemPeriod = 0xBE,
               kOem2 = 0xBF, kOem3 = 0xC0, kOem4 = 0xDB, kOem5 = 0xDC, kOem6 = 0xDD, kOem7 = 0xDE,
               kOem102 = 0xE2;

// Indexed directly by the scan code without prefix, 0x00 to 0x7E, so position is meaning: scan
// 0x1E is the fifteenth entry of row 0x10, 'A'. An entry added or dropped shifts all keys after
// it. Unused codes need an explicit N, because entries left out at the end would become 0. The
// keypad positions 0x47 to 0x53 hold navigation keys marked with P, except for the minus and plus
// keys.
const USHORT kScanToVk[127] = {
    // 0x00
    N, 0x1B, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', kOemMinus, kOemPlus, 0x08, 0x09,
    // 0x10
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', kOem4, kOem6, 0x0D, ENV_VK_LCONTROL, 'A', 'S',
    // 0x20
    'D', 'F', 'G', 'H', 'J', 'K', 'L', kOem1, kOem7, kOem3, ENV_VK_LSHIFT, kOem5, 'Z', 'X', 'C', 'V',
    // 0x30
    'B', 'N', 'M', kOemComma, kOemPeriod, kOem2, (USHORT)(ENV_VK_RSHIFT | X), 0x6A, ENV_VK_LMENU, ' ',
    ENV_VK_CAPITAL, 0x70, 0x71, 0x72, 0x73, 0x74,
    // 0x40
    0x75, 0x76, 0x77, 0x78, 0x79, (USHORT)(ENV_VK_NUMLOCK | X), ENV_VK_SCROLL, (USHORT)(ENV_VK_HOME | P),
    (USHORT)(ENV_VK_UP | P), (USHORT)(ENV_VK_PRIOR | P), 0x6D, (USHORT)(ENV_VK_LEFT | P), (USHORT)(ENV_VK_CLEAR | P),
    (USHORT)(ENV_VK_RIGHT | P), 0x6B, (USHORT)(ENV_VK_END | P),
    // 0x50
    (USHORT)(ENV_VK_DOWN | P), (USHORT)(ENV_VK_NEXT | P), (USHORT)(ENV_VK_INSERT | P), (USHORT)(ENV_VK_DELETE | P),
    0x2C, N, kOem102, 0x7A, 0x7B, ENV_VK_CLEAR, N, N, N, N, N, N,
    // 0x60
    N, N, N, 0x2F, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, N,
    // 0x70
    N, N, N, 0xC1, N, N, 0x87, N, N, N, N, N, N, N, 0xC2};

// For scan codes that follow an E0 prefix. The codes are sparse, so this is a list of pairs ended
// by scan 0 rather than an indexed array. Each key carries X, which tells it from its twin without
// prefix: scan 0x1C is 0x0D for the main Enter and 0x10D for the keypad one, and both share the
// Enter row once the flag is masked off.
const EnvKbdScanToVk kScanToVkE0[] = {
    {0x10, 0xB1 | X},  // previous track
    {0x19, 0xB0 | X},  // next track
    {0x1C, 0x0D | X},  // keypad Enter
    {0x1D, ENV_VK_RCONTROL | X},
    {0x20, 0xAD | X},  // mute
    {0x22, 0xB3 | X},  // play / pause
    {0x24, 0xB2 | X},  // stop
    {0x2E, 0xAE | X},  // volume down
    {0x30, 0xAF | X},  // volume up
    {0x35, 0x6F | X},  // keypad '/'
    {0x37, 0x2C | X},  // print screen
    {0x38, ENV_VK_RMENU | X},
    {0x46, 0x03 | X},  // Ctrl+Break
    {0x47, ENV_VK_HOME | X},
    {0x48, ENV_VK_UP | X},
    {0x49, ENV_VK_PRIOR | X},
    {0x4B, ENV_VK_LEFT | X},
    {0x4D, ENV_VK_RIGHT | X},
    {0x4F, ENV_VK_END | X},
    {0x50, ENV_VK_DOWN | X},
    {0x51, ENV_VK_NEXT | X},
    {0x52, ENV_VK_INSERT | X},
    {0x53, ENV_VK_DELETE | X},
    {0x5B, 0x5B | X},  // left Windows
    {0x5C, 0x5C | X},  // right Windows
    {0x5D, 0x5D | X},  // applications
    {0x5F, 0x5F | X},  // sleep
    {0, 0}};

// Behind an E1 prefix, scan 0x1D is Pause; without a prefix the same code is the left Ctrl key,
// and behind E0 the right one.
const EnvKbdScanToVk kScanToVkE1[] = {{0x1D, 0x13}, {0, 0}};  // Pause

// Lists the neutral modifier keys, while the scan tables yield the left and right ones. The bits
// add up, Ctrl+Shift being 2 + 1 = 3, and the columns of the character rows follow these sums: 0
// base, 1 Shift, 2 Ctrl, 3 Ctrl+Shift. No row has a column for Alt.
const EnvKbdVkToBit kModifiers[] = {
    {ENV_VK_SHIFT, ENV_KBDSHIFT}, {ENV_VK_CONTROL, ENV_KBDCTRL}, {ENV_VK_MENU, ENV_KBDALT}, {0, 0}};

// Columns: base, Shift, Ctrl.
const EnvKbdRow<3> kRows3[] = {
    {0x0D, 0, {0x0D, 0x0D, 0x0A}},     // Enter
    {0x1B, 0, {0x1B, 0x1B, 0x1B}},     // Esc
    {0x08, 0, {0x08, 0x08, 0x7F}},     // Backspace
    {' ', 0, {u' ', u' ', u' '}},
    {0x03, 0, {0x03, 0x03, 0x03}},     // Ctrl+Break
    {kOem4, 0, {u'[', u'{', 0x1B}},
    {kOem6, 0, {u']', u'}', 0x1D}},
    {kOem5, 0, {u'\\', u'|', 0x1C}},
    {kOem102, 0, {u'\\', u'|', 0x1C}},
    {0, 0, {0, 0, 0}}};

// Columns: base, Shift, Ctrl, Ctrl+Shift.
const EnvKbdRow<4> kRows4[] = {
    {'2', 0, {u'2', u'@', NONE, 0x00}},
    {'6', 0, {u'6', u'^', NONE, 0x1E}},
    {kOemMinus, 0, {u'-', u'_', NONE, 0x1F}},
    {0, 0, {0, 0, 0, 0}}};

// Columns: base, Shift.
const EnvKbdRow<2> kRows2[] = {
    {0x09, 0, {0x09, 0x09}},
    {'1', 0, {u'1', u'!'}}, {'3', 0, {u'3', u'#'}}, {'4', 0, {u'4', u'$'}}, {'5', 0, {u'5', u'%'}},
    {'7', 0, {u'7', u'&'}}, {'8', 0, {u'8', u'*'}}, {'9', 0, {u'9', u'('}}, {'0', 0, {u'0', u')'}},
    {'A', ENV_CAPLOK, {u'a', u'A'}}, {'B', ENV_CAPLOK, {u'b', u'B'}}, {'C', ENV_CAPLOK, {u'c', u'C'}},
    {'D', ENV_CAPLOK, {u'd', u'D'}}, {'E', ENV_CAPLOK, {u'e', u'E'}}, {'F', ENV_CAPLOK, {u'f', u'F'}},
    {'G', ENV_CAPLOK, {u'g', u'G'}}, {'H', ENV_CAPLOK, {u'h', u'H'}}, {'I', ENV_CAPLOK, {u'i', u'I'}},
    {'J', ENV_CAPLOK, {u'j', u'J'}}, {'K', ENV_CAPLOK, {u'k', u'K'}}, {'L', ENV_CAPLOK, {u'l', u'L'}},
    {'M', ENV_CAPLOK, {u'm', u'M'}}, {'N', ENV_CAPLOK, {u'n', u'N'}}, {'O', ENV_CAPLOK, {u'o', u'O'}},
    {'P', ENV_CAPLOK, {u'p', u'P'}}, {'Q', ENV_CAPLOK, {u'q', u'Q'}}, {'R', ENV_CAPLOK, {u'r', u'R'}},
    {'S', ENV_CAPLOK, {u's', u'S'}}, {'T', ENV_CAPLOK, {u't', u'T'}}, {'U', ENV_CAPLOK, {u'u', u'U'}},
    {'V', ENV_CAPLOK, {u'v', u'V'}}, {'W', ENV_CAPLOK, {u'w', u'W'}}, {'X', ENV_CAPLOK, {u'x', u'X'}},
    {'Y', ENV_CAPLOK, {u'y', u'Y'}}, {'Z', ENV_CAPLOK, {u'z', u'Z'}},
    {kOem1, 0, {u';', u':'}}, {kOem7, 0, {u'\'', u'"'}}, {kOem3, 0, {u'`', u'~'}},
    {kOemComma, 0, {u',', u'<'}}, {kOemPeriod, 0, {u'.', u'>'}}, {kOem2, 0, {u'/', u'?'}},
    {kOemPlus, 0, {u'=', u'+'}},
    {0x6A, 0, {u'*', u'*'}}, {0x6B, 0, {u'+', u'+'}}, {0x6D, 0, {u'-', u'-'}}, {0x6F, 0, {u'/', u'/'}},
    {ENV_VK_DECIMAL, 0, {u'.', u'.'}},
    {0, 0, {0, 0}}};

// The numeric-pad digits.
const EnvKbdRow<1> kRows1[] = {
    {ENV_VK_NUMPAD0 + 0, 0, {u'0'}}, {ENV_VK_NUMPAD0 + 1, 0, {u'1'}}, {ENV_VK_NUMPAD0 + 2, 0, {u'2'}},
    {ENV_VK_NUMPAD0 + 3, 0, {u'3'}}, {ENV_VK_NUMPAD0 + 4, 0, {u'4'}}, {ENV_VK_NUMPAD0 + 5, 0, {u'5'}},
    {ENV_VK_NUMPAD0 + 6, 0, {u'6'}}, {ENV_VK_NUMPAD0 + 7, 0, {u'7'}}, {ENV_VK_NUMPAD0 + 8, 0, {u'8'}},
    {ENV_VK_NUMPAD0 + 9, 0, {u'9'}}, {0, 0, {0}}};

// Groups the rows by width, so a key that needs no Ctrl character takes no space for one. Rows is
// untyped, so a reader has to step by RowSize and stay below Columns. Each virtual key stands in
// one table only, which makes the order of the tables irrelevant to a lookup. The digit keys 0x60
// to 0x69 of the last table come from no scan table; the pad positions give navigation keys with
// P.
const EnvKbdCharTable kCharTables[] = {
    {kRows3, 3, sizeof(EnvKbdRow<3>)},
    {kRows4, 4, sizeof(EnvKbdRow<4>)},
    {kRows2, 2, sizeof(EnvKbdRow<2>)},
    {kRows1, 1, sizeof(EnvKbdRow<1>)},
    {nullptr, 0, 0}};

// Two key bytes plus two bytes per character, without padding: two columns give 2 + 2 * 2 = 6.
// Stepping through the rows by RowSize relies on this layout.
static_assert(sizeof(EnvKbdRow<1>) == 4 && sizeof(EnvKbdRow<2>) == 6);
static_assert(sizeof(EnvKbdRow<3>) == 8 && sizeof(EnvKbdRow<4>) == 10);

}  // namespace

// The values are positional and must follow the field order of EnvKbdLayout. The null stands for
// no dead keys, 127 must equal the entry count of kScanToVk, and the final 0 leaves ENV_KLLF_ALTGR
// unset, so right Alt does not act as AltGr. The extern declaration in the header gives this
// constant external linkage; without it, a const at this level would be visible in this source
// alone.
const EnvKbdLayout EnvKbdLayoutUs = {
    kModifiers, kCharTables, nullptr, kScanToVk, 127, kScanToVkE0, kScanToVkE1, 0};
