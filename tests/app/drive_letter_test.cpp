/*
 * Checks that ASCII letters of either case map to 0 through 25 and everything else to -1, and that
 * a target counts only as exactly one letter and a colon.
 */
#include <gtest/gtest.h>

#include "native/app/drive_letter.h"
#include "native/app/startup.h"

namespace {

TEST(DriveLetterToIndexTest, LettersOfBothCasesAndNothingElse) {
  // The characters @, [, ` and { lie directly outside the two letter ranges and catch a bound that
  // is off by one.
  const struct {
    WCHAR c;
    int32_t index;
  } cases[] = {
      {u'a', 0},  {u'A', 0},  {u'e', 4},  {u'E', 4},  {u'z', 25}, {u'Z', 25},
      {u'1', -1}, {u'[', -1}, {u'`', -1}, {u'{', -1}, {u'@', -1}, {0, -1},
      {u'\u00C4', -1}, {u'\u00E9', -1}, {u'\u0416', -1}, {u'\uFF21', -1},  // non-ASCII letters
  };
  for (const auto& c : cases) EXPECT_EQ(DriveLetterToIndex(c.c), c.index) << int(c.c);
}

TEST(TargetIndexOfTest, OnlyALetterAndAColonNameATarget) {
  const struct {
    const WCHAR* target;
    int32_t index;
  } cases[] = {
      {u"E:", 4},   {u"e:", 4},    {u"A:", 0},  {u"z:", 25},
      {u"E", -1},   {u"E:\\", -1}, {u"EF", -1}, {u"E:x", -1},
      {u"1:", -1},  {u"", -1},     {u"-", -1},  {nullptr, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetIndexOf(c.target), c.index)
        << "case " << (&c - cases);
  }
}

}  // namespace
