// Code pages 1252 (ANSI) and 437 (OEM): one byte, one character.
#include <set>

#include <gtest/gtest.h>

#include "platform/nt/crt.h"
#include "platform/nt/ntrtl.h"

namespace {

// Checks the single-byte conversions between the two code pages and UTF-16, first one character at
// a time through the Plat functions, then over counted buffers through the Rtl functions. Fixed
// pairs pin down the tables, a round trip over all 256 bytes shows that nothing is lost, and the
// counted tests show where a conversion stops.
TEST(CodePage, KnownCharacters) {
  struct Case {
    UCHAR byte;
    WCHAR ansi;
    WCHAR oem;
  };
  const Case cases[] = {
      {0x00, 0x0000, 0x0000}, {0x41, 0x0041, 0x0041}, {0x7F, 0x007F, 0x007F},
      {0x80, 0x20AC, 0x00C7}, {0x81, 0x0081, 0x00FC}, {0x82, 0x201A, 0x00E9},
      {0x9F, 0x0178, 0x0192}, {0xA0, 0x00A0, 0x00E1}, {0xB3, 0x00B3, 0x2502},
      {0xC4, 0x00C4, 0x2500}, {0xDB, 0x00DB, 0x2588}, {0xE1, 0x00E1, 0x00DF},
      {0xE9, 0x00E9, 0x0398}, {0xFE, 0x00FE, 0x25A0}, {0xFF, 0x00FF, 0x00A0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatAnsiToWide(c.byte), c.ansi) << int(c.byte);
    EXPECT_EQ(PlatOemToWide(c.byte), c.oem) << int(c.byte);
  }
}

TEST(CodePage, EveryByteRoundTripsThroughBothPages) {
  std::set<WCHAR> ansi, oem;
  for (int b = 0; b < 256; ++b) {
    const UCHAR byte = static_cast<UCHAR>(b);
    EXPECT_EQ(PlatWideToAnsi(PlatAnsiToWide(byte)), byte) << b;
    EXPECT_EQ(PlatWideToOem(PlatOemToWide(byte)), byte) << b;
    ansi.insert(PlatAnsiToWide(byte));
    oem.insert(PlatOemToWide(byte));
  }
  // 256 distinct results mean that no two bytes share a character, which the way back depends on.
  EXPECT_EQ(ansi.size(), 256u);
  EXPECT_EQ(oem.size(), 256u);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  // 0xD800 is a lone surrogate. 0x0100 is an A with a macron, and it must not fall back to a plain
  // A.
  const WCHAR cases[] = {0x4E2D, 0xFFFD, 0xD800, 0x0100};
  for (WCHAR c : cases) {
    EXPECT_EQ(PlatWideToAnsi(c), '?') << int(c);
    EXPECT_EQ(PlatWideToOem(c), '?') << int(c);
  }
  EXPECT_EQ(PlatWideToAnsi(0x2500), '?');  // box drawing is only in 437
  EXPECT_EQ(PlatWideToOem(0x20AC), '?');   // the euro sign is only in 1252
}

TEST(CodePage, CountedConversionsStopAtTheSmallerSide) {
  WCHAR wide[4] = {u'#', u'#', u'#', u'#'};
  ULONG written = 99;
  // Wide sizes are in bytes: 2 bytes hold one character, so wide[1] keeps its marker.
  EXPECT_EQ(RtlOemToUnicodeN(wide, 2, &written, "\xC4", 1), STATUS_SUCCESS);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(wide[0], 0x2500);
  EXPECT_EQ(wide[1], u'#');

  EXPECT_EQ(RtlMultiByteToUnicodeN(wide, 6, &written, "\x80\x41\x42\x43", 4), STATUS_SUCCESS);
  EXPECT_EQ(written, 6u);  // room for three characters only
  EXPECT_EQ(std::u16string(wide, 4), u"\u20ACAB#");

  char narrow[4] = {'#', '#', '#', '#'};
  // Four source bytes are two characters, giving two narrow bytes.
  EXPECT_EQ(RtlUnicodeToMultiByteN(narrow, 4, &written, u"\u20ACx", 4), STATUS_SUCCESS);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(std::string(narrow, 3), "\x80x#");
  // One byte of room takes only the first character; narrow[1] still holds the x of the call
  // before.
  EXPECT_EQ(RtlUnicodeToOemN(narrow, 1, nullptr, u"\u2500\u2502", 4), STATUS_SUCCESS);
  EXPECT_EQ(narrow[0], '\xC4');
  EXPECT_EQ(narrow[1], 'x');
}

}  // namespace
