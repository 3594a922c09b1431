// Calendar fields of the system time (100 ns units since 1601, UTC).
#include <gtest/gtest.h>

#include "platform/nt/ntrtl.h"

namespace {

// Converts tick counts to calendar fields and back and compares both directions. Fields wraps the
// forward call for the two tests that start from ticks: one checks fixed dates, the other walks
// day by day and judges a date by the one before it. The last test feeds impossible fields to the
// reverse call and checks that it refuses them.
TIME_FIELDS Fields(int64_t ticks) {
  LARGE_INTEGER t;
  t.QuadPart = ticks;
  TIME_FIELDS f;
  RtlTimeToTimeFields(&t, &f);
  return f;
}

TEST(RtlTime, KnownDates) {
  struct Case {
    int64_t ticks;
    TIME_FIELDS f;  // Year, Month, Day, Hour, Minute, Second, Milliseconds, Weekday
  };
  const Case cases[] = {
      {0, {1601, 1, 1, 0, 0, 0, 0, 1}},                                  // the epoch was a Monday
      {116444736000000000LL, {1970, 1, 1, 0, 0, 0, 0, 4}},               // Thursday
      {125963012967890000LL, {2000, 2, 29, 12, 34, 56, 789, 2}},         // a 400-year leap day
      {94405824000000000LL, {1900, 3, 1, 0, 0, 0, 0, 4}},                // 1900 had no 29 February
      {157784543999990000LL, {2100, 12, 31, 23, 59, 59, 999, 5}},
      {134421231830000000LL + 9999, {2026, 12, 19, 3, 6, 23, 0, 6}},     // sub-millisecond ticks drop
      {-1, {1601, 1, 1, 0, 0, 0, 0, 1}},                                 // before the epoch: its start
  };
  for (const Case& c : cases) {
    const TIME_FIELDS f = Fields(c.ticks);
    EXPECT_EQ(f.Year, c.f.Year) << c.ticks;
    EXPECT_EQ(f.Month, c.f.Month) << c.ticks;
    EXPECT_EQ(f.Day, c.f.Day) << c.ticks;
    EXPECT_EQ(f.Hour, c.f.Hour) << c.ticks;
    EXPECT_EQ(f.Minute, c.f.Minute) << c.ticks;
    EXPECT_EQ(f.Second, c.f.Second) << c.ticks;
    EXPECT_EQ(f.Milliseconds, c.f.Milliseconds) << c.ticks;
    EXPECT_EQ(f.Weekday, c.f.Weekday) << c.ticks;
    // Negative ticks are clamped to the epoch, so converting back would give 0 and not the
    // original value.
    if (c.ticks >= 0) {
      TIME_FIELDS in = c.f;
      LARGE_INTEGER back;
      ASSERT_TRUE(RtlTimeFieldsToTime(&in, &back));
      // The fields hold nothing finer than a millisecond, so the expected value is rounded down to
      // a multiple of 10000 ticks.
      EXPECT_EQ(back.QuadPart, c.ticks / 10000 * 10000);
    }
  }
}

TEST(RtlTime, DaysRoundTripAndTheCalendarAdvances) {
  constexpr int64_t kDay = 864000000000LL;
  constexpr int64_t kMs = 10000;
  // Day 0 is the starting point, which is why the loop begins at day 1.
  TIME_FIELDS previous = Fields(0);
  int leap_days = 0;
  // Every day from 1601 to beyond 2400: crosses every century rule.
  for (int64_t day = 1; day < 300000; ++day) {
    // The extra 1.234 seconds keep the time fields non-zero, and being whole milliseconds they
    // survive the round trip exactly.
    const int64_t ticks = day * kDay + 1234 * kMs;
    const TIME_FIELDS f = Fields(ticks);
    // Saturday (6) wraps to Sunday (0). A fatal check ends the walk at the first bad day, because
    // later days are measured against it.
    ASSERT_EQ(f.Weekday, (previous.Weekday + 1) % 7) << day;
    // Three cases: same month, a new month, a new year. After 28 February 1900 comes Day 1 with
    // Month 3, which takes the second branch.
    if (f.Day != 1) {
      ASSERT_EQ(f.Day, previous.Day + 1) << day;
      ASSERT_EQ(f.Month, previous.Month) << day;
    } else if (f.Month != 1) {
      ASSERT_EQ(f.Month, previous.Month + 1) << day;
    } else {
      ASSERT_EQ(f.Year, previous.Year + 1) << day;
      ASSERT_EQ(previous.Month, 12) << day;
    }
    if (f.Month == 2 && f.Day == 29) {
      ++leap_days;
      EXPECT_TRUE(f.Year % 4 == 0 && (f.Year % 100 != 0 || f.Year % 400 == 0)) << f.Year;
    }
    TIME_FIELDS in = f;
    LARGE_INTEGER back;
    ASSERT_TRUE(RtlTimeFieldsToTime(&in, &back)) << day;
    ASSERT_EQ(back.QuadPart, ticks) << day;
    previous = f;
  }
  EXPECT_EQ(previous.Year, 2422);
  // Leap years 1604 .. 2420: 205 multiples of 4, less 1700, 1800, 1900, 2100, 2200, 2300.
  EXPECT_EQ(leap_days, 199);
}

TEST(RtlTime, FieldsOutOfRangeAreRefused) {
  const TIME_FIELDS bad[] = {
      {1600, 12, 31, 0, 0, 0, 0, 0}, {2001, 13, 1, 0, 0, 0, 0, 0},  {2001, 0, 1, 0, 0, 0, 0, 0},
      {2001, 1, 0, 0, 0, 0, 0, 0},   {1900, 2, 29, 0, 0, 0, 0, 0},  {2001, 2, 29, 0, 0, 0, 0, 0},
      {2001, 4, 31, 0, 0, 0, 0, 0},  {2001, 1, 1, 24, 0, 0, 0, 0},  {2001, 1, 1, 0, 60, 0, 0, 0},
      {2001, 1, 1, 0, 0, 60, 0, 0},  {2001, 1, 1, 0, 0, 0, 1000, 0}, {2001, 1, 1, -1, 0, 0, 0, 0},
  };
  for (const TIME_FIELDS& f : bad) {
    TIME_FIELDS in = f;
    LARGE_INTEGER t;
    // The marker 77 shows that a refused conversion leaves the output untouched.
    t.QuadPart = 77;
    EXPECT_FALSE(RtlTimeFieldsToTime(&in, &t)) << f.Year << "-" << f.Month << "-" << f.Day;
    EXPECT_EQ(t.QuadPart, 77);
  }
  // Weekday is given as 0 although this date was a Tuesday (2). The call still succeeds, so the
  // weekday is not checked on the way back.
  TIME_FIELDS leap = {2000, 2, 29, 0, 0, 0, 0, 0};
  LARGE_INTEGER t;
  EXPECT_TRUE(RtlTimeFieldsToTime(&leap, &t));
}

}  // namespace
