/*
 * Formats fixed times with FormatStartTimeText and compares the whole text, line ending included,
 * from the earliest year to one of five digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/app/startup.h"

namespace {

// Fields not set here stay zero.
EnvTimeFields Fields(int year, int month, int day, int hour, int minute, int second) {
  EnvTimeFields t = {};
  t.Year = static_cast<SHORT>(year);
  t.Month = static_cast<SHORT>(month);
  t.Day = static_cast<SHORT>(day);
  t.Hour = static_cast<SHORT>(hour);
  t.Minute = static_cast<SHORT>(minute);
  t.Second = static_cast<SHORT>(second);
  return t;
}

TEST(FormatStartTimeTextTest, ZeroPaddedFieldsEndingInCrLf) {
  const struct {
    EnvTimeFields time;
    std::string text;
  } cases[] = {
      {Fields(2006, 3, 3, 18, 50, 46), "2006.03.03 18:50:46\r\n"},
      {Fields(1601, 1, 1, 0, 0, 0), "1601.01.01 00:00:00\r\n"},
      {Fields(2026, 12, 31, 23, 59, 59), "2026.12.31 23:59:59\r\n"},
      {Fields(30827, 12, 31, 23, 59, 59), "30827.12.31 23:59:59\r\n"},  // wider fields are not cut
  };
  for (const auto& c : cases) {
    // The five-digit year gives the longest text here, 22 characters, so the buffer needs at least
    // 23 bytes.
    char out[kStartTimeTextBytes];
    FormatStartTimeText(c.time, out);
    EXPECT_EQ(std::string(out), c.text);
  }
}

}  // namespace
