// Counted strings, case mapping and conversions of the run-time library.
#include <string>

#include <gtest/gtest.h>

#include "platform/nt/crt.h"
#include "platform/nt/ntrtl.h"
#include "tests/support/text.h"

namespace {

using zeltest::Counted;
using zeltest::Text;

// Checks counted strings, whose Length and MaximumLength are in bytes, so a UTF-16 unit counts as
// two. Conversions run in two modes: with FALSE they write into the caller's buffer and report
// when it is too small, with TRUE they allocate one that a matching free call must release.
// Results are mostly read through Text, while raw buffers are inspected where the terminator
// matters.
TEST(RtlString, InitByReference) {
  UNICODE_STRING u;
  const WCHAR* text = u"\\REGISTRY\\MACHINE";
  RtlInitUnicodeString(&u, text);
  // The string points at the caller's text without copying it, so that text must outlive the
  // string.
  EXPECT_EQ(u.Buffer, text);
  // 17 units of 2 bytes give 34; MaximumLength adds the terminator and gives 36.
  EXPECT_EQ(u.Length, 34);
  EXPECT_EQ(u.MaximumLength, 36);
  RtlInitUnicodeString(&u, nullptr);
  EXPECT_EQ(u.Buffer, nullptr);
  EXPECT_EQ(u.Length, 0);
  EXPECT_EQ(u.MaximumLength, 0);

  ANSI_STRING a;
  RtlInitAnsiString(&a, "abc");
  EXPECT_EQ(a.Length, 3);
  EXPECT_EQ(a.MaximumLength, 4);
}

TEST(RtlString, UnicodeCaseMapping) {
  struct Case {
    WCHAR lower;
    WCHAR upper;
  };
  const Case pairs[] = {
      {u'a', u'A'},       {u'z', u'Z'},       {0x00E9, 0x00C9},  // é
      {0x00FF, 0x0178},  // ÿ
      {0x0101, 0x0100},  // ā
      {0x0142, 0x0141},  // ł
      {0x017E, 0x017D},  // ž
      {0x01CE, 0x01CD},  // ǎ
      {0x03B1, 0x0391},  // α
      {0x03C9, 0x03A9},  // ω
      {0x03AC, 0x0386},  // ά
      {0x0436, 0x0416},  // ж
      {0x0451, 0x0401},  // ё
      {0x0491, 0x0490},  // ґ
      {0x0561, 0x0531},  // Armenian
      {0x1E03, 0x1E02},  // ḃ
      {0xFF41, 0xFF21},  // fullwidth a
  };
  for (const Case& c : pairs) {
    EXPECT_EQ(RtlUpcaseUnicodeChar(c.lower), c.upper) << std::hex << int(c.lower);
    EXPECT_EQ(RtlDowncaseUnicodeChar(c.upper), c.lower) << std::hex << int(c.upper);
    // Upper-casing a capital must change nothing, so mapping a string twice is harmless.
    EXPECT_EQ(RtlUpcaseUnicodeChar(c.upper), c.upper) << std::hex << int(c.upper);
  }
  // One-way forms: they upper-case, but the capital turns back into the usual letter.
  EXPECT_EQ(RtlUpcaseUnicodeChar(0x03C2), 0x03A3);  // final sigma
  // The capital leads to 0x03C3, not back to the final form 0x03C2, so upper-casing and then
  // lower-casing can alter a text.
  EXPECT_EQ(RtlDowncaseUnicodeChar(0x03A3), 0x03C3);
  EXPECT_EQ(RtlUpcaseUnicodeChar(0x00B5), 0x039C);  // micro sign
  EXPECT_EQ(RtlDowncaseUnicodeChar(0x039C), 0x03BC);
  EXPECT_EQ(RtlUpcaseUnicodeChar(0x0131), u'I');  // dotless i
  EXPECT_EQ(RtlDowncaseUnicodeChar(u'I'), u'i');
  EXPECT_EQ(RtlDowncaseUnicodeChar(0x0130), u'i');
  // No simple capital: left alone.
  for (WCHAR c : {WCHAR(0x00DF), WCHAR(0x00F7), WCHAR(u'1'), WCHAR(u'\\'), WCHAR(0x4E2D)})
    EXPECT_EQ(RtlUpcaseUnicodeChar(c), c) << std::hex << int(c);
}

TEST(RtlString, UpcaseStringInPlaceAndAllocated) {
  std::u16string text = u"\\??\\c:\\Daten\u00E4\u0436";
  UNICODE_STRING s = Counted(text);
  // Source and destination are the same string. This works because one unit maps to one unit and
  // the length stays the same.
  EXPECT_EQ(RtlUpcaseUnicodeString(&s, &s, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(Text(s), u"\\??\\C:\\DATEN\u00C4\u0416");

  UNICODE_STRING copy{};
  // The call supplies the buffer itself, so copy starts out zeroed and has to be released below.
  EXPECT_EQ(RtlDowncaseUnicodeString(&copy, &s, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(Text(copy), u"\\??\\c:\\daten\u00E4\u0436");
  RtlFreeUnicodeString(&copy);
  EXPECT_EQ(copy.Buffer, nullptr);

  WCHAR small[2];
  // The buffer holds 4 bytes and the source needs 28, so the call is refused and Length stays 0.
  UNICODE_STRING tooSmall{0, sizeof small, small};
  EXPECT_EQ(RtlUpcaseUnicodeString(&tooSmall, &s, FALSE), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(tooSmall.Length, 0);
}

TEST(RtlString, CompareEqualAndPrefix) {
  std::u16string a = u"\u00C4BC", b = u"\u00E4bc", c = u"\u00E4bd", d = u"\u00E4b";
  UNICODE_STRING sa = Counted(a), sb = Counted(b), sc = Counted(c), sd = Counted(d);
  EXPECT_EQ(RtlCompareUnicodeString(&sa, &sb, TRUE), 0);
  // Without folding, 0x00C4 and 0x00E4 are different units.
  EXPECT_NE(RtlCompareUnicodeString(&sa, &sb, FALSE), 0);
  EXPECT_LT(RtlCompareUnicodeString(&sb, &sc, FALSE), 0);
  EXPECT_LT(RtlCompareUnicodeString(&sd, &sb, FALSE), 0);  // a prefix sorts first
  EXPECT_GT(RtlCompareUnicodeString(&sb, &sd, TRUE), 0);
  EXPECT_TRUE(RtlEqualUnicodeString(&sa, &sb, TRUE));
  EXPECT_FALSE(RtlEqualUnicodeString(&sa, &sb, FALSE));
  EXPECT_FALSE(RtlEqualUnicodeString(&sd, &sb, TRUE));
  // The candidate prefix is the first argument. Three units match the start of the four-unit
  // string once case is folded; swapped, the longer string can never be a prefix.
  EXPECT_TRUE(RtlPrefixUnicodeString(&sd, &sa, TRUE));
  EXPECT_FALSE(RtlPrefixUnicodeString(&sd, &sa, FALSE));
  EXPECT_FALSE(RtlPrefixUnicodeString(&sa, &sd, TRUE));
}

TEST(RtlString, AppendAndCopyRespectTheBuffer) {
  WCHAR buffer[8];
  UNICODE_STRING s{0, sizeof buffer, buffer};
  EXPECT_EQ(RtlAppendUnicodeToString(&s, u"\\??\\"), STATUS_SUCCESS);
  EXPECT_EQ(RtlAppendUnicodeToString(&s, u"C:"), STATUS_SUCCESS);
  EXPECT_EQ(Text(s), u"\\??\\C:");
  EXPECT_EQ(buffer[6], 0);  // terminated while there is room
  // 6 units are used and 3 more would make 9 in a buffer of 8. The append is refused as a whole,
  // with no partial text left behind.
  EXPECT_EQ(RtlAppendUnicodeToString(&s, u"\\ab"), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(Text(s), u"\\??\\C:");
  // 6 + 2 = 8 units leave no room for a terminator, and the call still succeeds. Such a string
  // must be read by its Length, not up to a zero.
  EXPECT_EQ(RtlAppendUnicodeToString(&s, u"\\a"), STATUS_SUCCESS);  // exactly full
  EXPECT_EQ(Text(s), u"\\??\\C:\\a");

  WCHAR target[4];
  UNICODE_STRING t{0, sizeof target, target};
  // Unlike the append, the copy truncates: 4 of the 8 units arrive, and no status reports the
  // loss.
  RtlCopyUnicodeString(&t, &s);
  EXPECT_EQ(Text(t), u"\\??\\");
  // A null source empties the destination.
  RtlCopyUnicodeString(&t, nullptr);
  EXPECT_EQ(t.Length, 0);
}

TEST(RtlString, AnsiAndOemConversions) {
  char source[] = "caf\xE9 \x80";
  ANSI_STRING ansi;
  RtlInitAnsiString(&ansi, source);

  WCHAR wide[8];
  UNICODE_STRING u{0, sizeof wide, wide};
  EXPECT_EQ(RtlAnsiStringToUnicodeString(&u, &ansi, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(Text(u), u"caf\u00E9 \u20AC");
  // Six characters make 12 bytes; the terminator at index 6 is written but not counted.
  EXPECT_EQ(u.Length, 12);
  EXPECT_EQ(wide[6], 0);

  // The 12 bytes of text would fit exactly, but this conversion also demands space for the
  // terminator, 14 bytes in all.
  WCHAR tiny[6];  // no room for the terminator
  UNICODE_STRING small{0, sizeof tiny, tiny};
  EXPECT_EQ(RtlAnsiStringToUnicodeString(&small, &ansi, FALSE), STATUS_BUFFER_OVERFLOW);

  UNICODE_STRING owned{};
  EXPECT_EQ(RtlAnsiStringToUnicodeString(&owned, &ansi, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(Text(owned), u"caf\u00E9 \u20AC");
  EXPECT_EQ(owned.MaximumLength, 14);

  // Three characters and a terminator fill the 4 bytes. The cut text is delivered along with the
  // overflow status, so a caller can still use it.
  char back[4];
  ANSI_STRING cut{0, sizeof back, back};
  EXPECT_EQ(RtlUnicodeStringToAnsiString(&cut, &owned, FALSE), STATUS_BUFFER_OVERFLOW);
  EXPECT_STREQ(back, "caf");
  ANSI_STRING whole{};
  EXPECT_EQ(RtlUnicodeStringToAnsiString(&whole, &owned, TRUE), STATUS_SUCCESS);
  EXPECT_STREQ(whole.Buffer, source);
  RtlFreeAnsiString(&whole);
  RtlFreeUnicodeString(&owned);

  // Bytes here go through the OEM table, where 0xC9 is the box corner U+2554 and not a letter as
  // in the ANSI one.
  char box[] = "\xC9\xCD\xBB";
  OEM_STRING oem;
  RtlInitString(&oem, box);
  UNICODE_STRING frame{};
  EXPECT_EQ(RtlOemStringToUnicodeString(&frame, &oem, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(Text(frame), u"\u2554\u2550\u2557");
  OEM_STRING again{};
  EXPECT_EQ(RtlUnicodeStringToOemString(&again, &frame, TRUE), STATUS_SUCCESS);
  EXPECT_STREQ(again.Buffer, box);
  // OEM strings share the ANSI free routine, as both are counted byte strings.
  RtlFreeAnsiString(&again);
  RtlFreeUnicodeString(&frame);
}

TEST(RtlString, CompareMemoryCountsLeadingEqualBytes) {
  const UCHAR a[] = {1, 2, 3, 4, 5};
  const UCHAR b[] = {1, 2, 3, 9, 5};
  const UCHAR c[] = {7, 2, 3, 4, 5};
  EXPECT_EQ(RtlCompareMemory(a, a, sizeof a), sizeof a);
  // Counting stops at the first difference; the equal byte after it adds nothing.
  EXPECT_EQ(RtlCompareMemory(a, b, sizeof a), 3u);
  EXPECT_EQ(RtlCompareMemory(a, c, sizeof a), 0u);
  EXPECT_EQ(RtlCompareMemory(a, c, 0), 0u);
}

}  // namespace
