// Key scripts: names and characters become scan code set 1 make and break records.
#include <gtest/gtest.h>

#include "platform/ntsim/machine/machine.h"

namespace {

using ntsim::KeyStroke;

// E is or-ed onto either of the other two, so M | E is a make record and B | E a break record that
// carry the E0 prefix.
constexpr uint16_t M = ntsim::kKeyMake;
constexpr uint16_t B = ntsim::kKeyBreak;
constexpr uint16_t E = ntsim::kKeyE0;

// Gives each record as two hex digits of scan code, a slash and the decimal flags. Comparing these
// strings checks count, order, codes and flags at once, and a failure prints both sequences in
// readable form. An empty list gives an empty string.
std::string Show(const std::vector<KeyStroke>& ks) {
  std::string s;
  char buf[32];
  for (const auto& k : ks) {
    std::snprintf(buf, sizeof buf, "%02X/%u ", k.makeCode, k.flags);
    s += buf;
  }
  return s;
}

struct KeyCase {
  const char* script;
  std::vector<KeyStroke> strokes;
};

// GoogleTest finds this by argument-dependent lookup and shows the script when it prints a
// parameter, instead of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.script << '"'; }

class KeyScript : public ::testing::TestWithParam<KeyCase> {};

// A refused script stops at the assertion, with the parser's message, before any records are
// compared.
TEST_P(KeyScript, GivesTheRecords) {
  std::vector<KeyStroke> got;
  std::string error;
  ASSERT_TRUE(ntsim::ParseKeyScript(GetParam().script, got, error)) << error;
  EXPECT_EQ(Show(got), Show(GetParam().strokes)) << GetParam().script;
}

const uint16_t kShift = 0x2A;

// A plain key gives its make and then its break. Modifiers go down in written order and come up in
// reverse: Ctrl+Shift+6 is 1D down, 2A down, 07 down, 07 up, 2A up, 1D up. A capital or a shifted
// symbol brings its own Shift, so "A" equals "Shift+a". Spaces and commas only separate, unless
// quoted: 'Y n' types the space as 39.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyScript,
    ::testing::Values(
        KeyCase{"Enter", {{0x1C, M}, {0x1C, B}}},
        KeyCase{"ENTER", {{0x1C, M}, {0x1C, B}}},
        KeyCase{"Esc,Tab Backspace", {{0x01, M}, {0x01, B}, {0x0F, M}, {0x0F, B}, {0x0E, M}, {0x0E, B}}},
        KeyCase{"Space", {{0x39, M}, {0x39, B}}},
        KeyCase{"Up Down", {{0x48, M | E}, {0x48, B | E}, {0x50, M | E}, {0x50, B | E}}},
        KeyCase{"Left Right Home End", {{0x4B, M | E}, {0x4B, B | E}, {0x4D, M | E}, {0x4D, B | E},
                                        {0x47, M | E}, {0x47, B | E}, {0x4F, M | E}, {0x4F, B | E}}},
        KeyCase{"PgUp PgDn Ins Del", {{0x49, M | E}, {0x49, B | E}, {0x51, M | E}, {0x51, B | E},
                                      {0x52, M | E}, {0x52, B | E}, {0x53, M | E}, {0x53, B | E}}},
        KeyCase{"F1 F10 F11 F12", {{0x3B, M}, {0x3B, B}, {0x44, M}, {0x44, B}, {0x57, M}, {0x57, B}, {0x58, M}, {0x58, B}}},
        KeyCase{"Pad8 Pad0", {{0x48, M}, {0x48, B}, {0x52, M}, {0x52, B}}},  // no E0: the numeric pad
        KeyCase{"PadEnter PadSlash", {{0x1C, M | E}, {0x1C, B | E}, {0x35, M | E}, {0x35, B | E}}},
        KeyCase{"CapsLock NumLock", {{0x3A, M}, {0x3A, B}, {0x45, M}, {0x45, B}}},
        KeyCase{"RCtrl RShift", {{0x1D, M | E}, {0x1D, B | E}, {0x36, M}, {0x36, B}}},
        KeyCase{"Shift+1", {{kShift, M}, {0x02, M}, {0x02, B}, {kShift, B}}},
        KeyCase{"!", {{kShift, M}, {0x02, M}, {0x02, B}, {kShift, B}}},
        KeyCase{"Shift+a", {{kShift, M}, {0x1E, M}, {0x1E, B}, {kShift, B}}},
        KeyCase{"A", {{kShift, M}, {0x1E, M}, {0x1E, B}, {kShift, B}}},
        KeyCase{"Ctrl+Shift+6", {{0x1D, M}, {kShift, M}, {0x07, M}, {0x07, B}, {kShift, B}, {0x1D, B}}},
        KeyCase{"Ctrl+Enter", {{0x1D, M}, {0x1C, M}, {0x1C, B}, {0x1D, B}}},
        KeyCase{"Alt+F4", {{0x38, M}, {0x3E, M}, {0x3E, B}, {0x38, B}}},
        KeyCase{"RShift+a", {{0x36, M}, {0x1E, M}, {0x1E, B}, {0x36, B}}},
        KeyCase{"abc", {{0x1E, M}, {0x1E, B}, {0x30, M}, {0x30, B}, {0x2E, M}, {0x2E, B}}},
        KeyCase{"enter", {{0x12, M}, {0x12, B}, {0x31, M}, {0x31, B}, {0x14, M}, {0x14, B},
                          {0x12, M}, {0x12, B}, {0x13, M}, {0x13, B}}},  // lower case: typed letters
        KeyCase{"y1", {{0x15, M}, {0x15, B}, {0x02, M}, {0x02, B}}},
        KeyCase{"'Y n'", {{kShift, M}, {0x15, M}, {0x15, B}, {kShift, B}, {0x39, M}, {0x39, B}, {0x31, M}, {0x31, B}}},
        KeyCase{"Comma", {{0x33, M}, {0x33, B}}},
        KeyCase{"c:\\", {{0x2E, M}, {0x2E, B}, {kShift, M}, {0x27, M}, {0x27, B}, {kShift, B}, {0x2B, M}, {0x2B, B}}},
        KeyCase{"", {}},
        KeyCase{" , ", {}}));

// Words that are neither key names nor lower-case text must fail, not be typed letter by letter:
// "Yes" is refused although "y1" is typed. The last script is one accented letter in UTF-8, for
// which there is no key.
TEST(KeyScriptErrors, UnknownNamesAndUntypableCharactersAreRefused) {
  struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"Entr", "unknown key name 'Entr'"},
      {"Enter F13", "unknown key name 'F13'"},
      {"Pad10", "unknown key name 'Pad10'"},
      {"Shift+Foo", "unknown key name 'Foo' in 'Shift+Foo'"},
      {"Hyper+a", "unknown modifier 'Hyper'"},
      {"Yes", "unknown key name 'Yes'"},
      {"'open", "unclosed quote"},
      {"\xC3\xA9", "cannot type the character"},
  };
  for (const auto& c : cases) {
    std::vector<KeyStroke> got;
    std::string error;
    EXPECT_FALSE(ntsim::ParseKeyScript(c.script, got, error)) << c.script;
    // The message is matched as a part of the error, so the parser may add words around it.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.script << ": " << error;
  }
}

}  // namespace
