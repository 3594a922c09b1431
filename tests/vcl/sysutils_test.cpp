// Number conversion, wildcard masks and string lists.
#include <gtest/gtest.h>

#include "platform/vcl/classes.h"
#include "platform/vcl/masks.h"
#include "platform/vcl/sysutils.h"

namespace {

// Checks text handling through tables of inputs and expected results: integers read from text,
// wildcard matching, and a list of lines. Each table row is judged on its own and names its input
// on failure. Bad input must raise an exception and not yield a value.
TEST(StrToInt, ReadsNumbersAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Both $ and 0x start a hexadecimal number, so $1F is 16 + 15 = 31. Blanks are accepted around a
  // number but not inside it, and 2147483648, one above INT32_MAX, is refused, not wrapped.
  const Case cases[] = {
      {"1", true, 1},          {" 42 ", true, 42},    {"-7", true, -7},          {"+3", true, 3},
      {"$1F", true, 31},       {"0x10", true, 16},    {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},                {"2147483648", false, 0},  {"", false, 0},
      {"%SelectedLanguage", false, 0},                 {"1 2", false, 0},         {"12a", false, 0},
      {"-", false, 0},         {"0x", false, 0},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    } else {
      // Caught by hand because the message, which quotes the text, is compared as well.
      try {
        StrToInt(c.text);
        ADD_FAILURE() << "accepted " << c.text;
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.text + "' is not a valid integer value");
      }
    }
  }
}

TEST(MatchesMask, StarsQuestionMarksSetsAndCase) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  };
  // A blank in the mask must be present in the text, so "WaitLabel" alone fails "WaitLabel *".
  // Case is ignored beyond ASCII too: \xC4 and \xE4 are the two cases of one letter in code page
  // 1252.
  const Case cases[] = {
      {"WaitLabel   x", "waitlabel *", true},  {"WaitLabel\tx", "WaitLabel\t*", true},
      {"WaitLabel", "WaitLabel *", false},      {"GoReBoot2 x", "GoReBoot *", false},
      {"GoReBoot=", "GoReBoot=*", true},        {"Disk #1, Partition #0", "Disk #*, Partition #*", true},
      {"x LITE-ON LTR-48246S y", "*lite-on ltr-48246s*", true},               {"", "*", true},
      {"", "?", false},                          {"abc", "a?c", true},         {"abc", "a[a-c]c", true},
      {"adc", "a[!a-c]c", true},                 {"abc", "a[!b]c", false},     {"\xC4x", "\xE4*", true},
      {"sorquent --qb", "SORQUENT*", true},      {"abc", "abcd", false},       {"abcd", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.text, c.mask), c.match) << c.text << " / " << c.mask;
  EXPECT_THROW(MatchesMask("a", "[a"), Exception);
}

TEST(TStrings, LinesTextAndCaseBlindLookup) {
  TStrings lines;
  int changes = 0;
  lines.OnChange = [&] { ++changes; };
  lines.SetText("one\r\ntwo\rthree\nfour");
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[3], "four");
  EXPECT_EQ(lines.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(lines.IndexOf("TWO"), 1);
  EXPECT_EQ(lines.IndexOf("five"), -1);
  lines.Insert(0, "zero");
  // The insert made five lines, so index 4 is "four"; after this the same index is out of range
  // and throws.
  lines.Delete(4);
  EXPECT_EQ(lines.Text(), "zero\r\none\r\ntwo\r\nthree\r\n");
  EXPECT_THROW(lines.Delete(4), Exception);
  // SetText, Insert and the first Delete make three; the Delete that throws does not fire the
  // event.
  EXPECT_EQ(changes, 3);
  lines.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(lines.Count(), 3);  // an empty line in the middle counts, the final break ends the last
}

}  // namespace
