// Counted strings: by reference, owned copies, appends and their capacities,
// and the ANSI / OEM conversions.
#include <gtest/gtest.h>

#include <string>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/text.h"

namespace {

// Checks the counted-string helpers on real UNICODE_STRING records, where Length and MaximumLength
// are bytes and not characters. This function builds test text of a chosen length, which drives
// the capacity tables for owned copies and appends. An owned string is made by an init or a
// duplicate, may get a new buffer from an append, and must be released with EnvStringFree.
std::u16string Chars(size_t n, char16_t c = u'x') { return std::u16string(n, c); }

using zeltest::Text;

TEST(EnvString, InitByReference) {
  const WCHAR text[] = u"\\??\\C:\\WINDOWS";
  UNICODE_STRING s;
  ASSERT_EQ(EnvStringInitW(&s, text, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(s.Buffer, text);
  // The path has 14 characters: 28 bytes, and 30 with the terminator.
  EXPECT_EQ(s.Length, 28);
  EXPECT_EQ(s.MaximumLength, 30);
}

TEST(EnvString, OwnedCopyCapacities) {
  struct Case {
    size_t chars;
    USHORT maximumLength;
  };
  // The capacity is the first multiple of 32 strictly above Length + 2. 14 characters need 30
  // bytes and get 32; 15 need exactly 32 and already get 64.
  const Case cases[] = {{0, 32}, {14, 32}, {15, 64}, {30, 64}, {31, 96}, {32, 96}, {100, 224}};
  for (const Case& c : cases) {
    const std::u16string text = Chars(c.chars);
    UNICODE_STRING s;
    ASSERT_EQ(EnvStringInitW(&s, text.c_str(), TRUE), STATUS_SUCCESS) << c.chars;
    EXPECT_NE(s.Buffer, text.c_str());
    EXPECT_EQ(s.Length, c.chars * 2) << c.chars;
    EXPECT_EQ(s.MaximumLength, c.maximumLength) << c.chars;
    EXPECT_GT(s.MaximumLength, s.Length + 2);
    EXPECT_EQ(Text(s), text);
    EXPECT_EQ(s.Buffer[c.chars], 0);
    EnvStringFree(&s);
  }
}

TEST(EnvString, DuplicateOfAnUnterminatedSource) {
  WCHAR raw[] = {u'a', u'b', u'c', u'd', u'e'};
  // The character after "abc" is a 'd', so the zero at out.Buffer[3] has to come from the
  // duplicate and not from the source.
  UNICODE_STRING in{6, 6, raw};  // "abc", no terminator
  UNICODE_STRING out;
  ASSERT_EQ(EnvStringDuplicate(&out, &in), STATUS_SUCCESS);
  EXPECT_EQ(out.Length, 6);
  EXPECT_EQ(out.MaximumLength, 32);
  EXPECT_EQ(Text(out), u"abc");
  EXPECT_EQ(out.Buffer[3], 0);
  EnvStringFree(&out);
}

TEST(EnvString, DuplicateOfAnEmptyString) {
  // An empty record may carry no buffer at all.
  WCHAR empty[] = {0};
  const UNICODE_STRING sources[] = {{0, 0, nullptr}, {0, 2, empty}};
  for (const UNICODE_STRING& in : sources) {
    // Starts with wrong lengths to show that the call sets both fields even for an empty source.
    UNICODE_STRING out{7, 7, nullptr};
    ASSERT_EQ(EnvStringDuplicate(&out, &in), STATUS_SUCCESS);
    EXPECT_EQ(out.Length, 0);
    EXPECT_EQ(out.MaximumLength, 32);
    ASSERT_NE(out.Buffer, nullptr);
    EXPECT_EQ(out.Buffer[0], 0);
    EnvStringFree(&out);
  }
}

struct AppendCase {
  size_t startChars;
  size_t addChars;
  NTSTATUS status;
  USHORT maximumLength;  // after the append
  bool moved;
};

class EnvStringAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(EnvStringAppend, CapacityAndText) {
  const AppendCase c = GetParam();
  const std::u16string start = Chars(c.startChars, u's');
  const std::u16string add = Chars(c.addChars, u'a');
  UNICODE_STRING s;
  ASSERT_EQ(EnvStringInitW(&s, start.c_str(), TRUE), STATUS_SUCCESS);
  // Copies the record, not the text. Its Buffer serves only for an address comparison, because an
  // append that moves the string may release the old block.
  const UNICODE_STRING before = s;
  EXPECT_EQ(EnvStringAppendW(&s, add.c_str()), c.status);
  EXPECT_EQ(s.MaximumLength, c.maximumLength);
  EXPECT_EQ(s.Buffer != before.Buffer, c.moved);
  if (c.status == STATUS_SUCCESS) {
    EXPECT_EQ(Text(s), start + add);
    EXPECT_EQ(s.Buffer[s.Length / 2], 0);
  } else {
    EXPECT_EQ(s.Length, before.Length);
    EXPECT_EQ(Text(s), start);
  }
  EnvStringFree(&s);
}

// An append stays in place while the new Length + 2 fits, equality included: 28 + 2 + 2 = 32.
// Otherwise the rows show twice the first multiple of 32 above the need: 60 + 10 + 2 = 72 goes to
// 96, doubled to 192. For 32,734 that is 2 * 32,736 = 65,472; two bytes more would give 65,536,
// which a USHORT cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Appends, EnvStringAppend,
    ::testing::Values(
        AppendCase{30, 5, STATUS_SUCCESS, 192, true},    // Length 60, Max 64, + 10 bytes
        AppendCase{14, 1, STATUS_SUCCESS, 32, false},    // exactly fills the buffer
        AppendCase{14, 0, STATUS_SUCCESS, 32, false},
        AppendCase{15, 1, STATUS_SUCCESS, 64, false},
        AppendCase{16, 1, STATUS_SUCCESS, 64, false},
        AppendCase{31, 17, STATUS_SUCCESS, 256, true},
        AppendCase{16000, 366, STATUS_SUCCESS, 65472, true},   // 32,732 bytes: the largest that fits
        AppendCase{16000, 367, STATUS_BUFFER_TOO_SMALL, 32032, false},  // 32,734 bytes
        AppendCase{16350, 1000, STATUS_BUFFER_TOO_SMALL, 32704, false}));

TEST(EnvString, AppendsGrowStepByStep) {
  UNICODE_STRING s;
  ASSERT_EQ(EnvStringInitW(&s, u"\\??\\E:", TRUE), STATUS_SUCCESS);
  std::u16string expect = u"\\??\\E:";
  // Grows from 6 to 166 characters, so the text has to survive several moves of the buffer.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(EnvStringAppendW(&s, u"\\dir"), STATUS_SUCCESS);
    expect += u"\\dir";
    ASSERT_EQ(Text(s), expect);
    ASSERT_GE(s.MaximumLength, s.Length + 2);
  }
  EnvStringFree(&s);
}

TEST(EnvString, UpcaseInPlace) {
  UNICODE_STRING s;
  ASSERT_EQ(EnvStringInitW(&s, u"backupdata.001.xbk \u00e9", TRUE), STATUS_SUCCESS);
  // Source and destination are the same record, so the result must fit the existing buffer.
  EXPECT_EQ(EnvStringUpcase(&s, &s, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(Text(s), u"BACKUPDATA.001.XBK \u00c9");
  EnvStringFree(&s);
}

TEST(EnvString, AnsiAndOemConversions) {
  WCHAR wide[16];
  // In Windows-1252 0x80 is the euro sign, U+20AC, so this byte shows a real code page conversion
  // where widening the byte would give U+0080.
  ASSERT_EQ(EnvStringAnsiToWide(wide, "a\xE9\x80z"), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(wide), u"a\u00e9\u20acz");
  CHAR narrow[16];
  ASSERT_EQ(EnvStringWideToAnsi(narrow, u"a\u00e9\u20acz"), STATUS_SUCCESS);
  EXPECT_STREQ(narrow, "a\xE9\x80z");
  ASSERT_EQ(EnvStringAnsiToWide(wide, ""), STATUS_SUCCESS);
  EXPECT_EQ(wide[0], 0);
  // The OEM table differs from the ANSI one: 0x82 would be a low quotation mark and 0xC4 an A with
  // diaeresis in Windows-1252.
  EXPECT_EQ(EnvCharOemToUnicode(0x82), u'\u00e9');
  EXPECT_EQ(EnvCharOemToUnicode('A'), u'A');
  EXPECT_EQ(EnvCharOemToUnicode(0xC4), u'\u2500');
}

}  // namespace
