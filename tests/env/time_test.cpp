// Clock, time records, delays, waits and the end of the process.
#include <gtest/gtest.h>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// 2024-01-15 09:30:00 UTC (a Monday), in 100 ns units since 1601.
constexpr LONGLONG kStart = 133497846000000000LL;

// Runs the time, delay, wait and process-end helpers against a simulated machine whose clock is
// frozen at kStart, so exact times can be expected. The clock is fixed after the base SetUp and
// made real again before the base TearDown, which keeps the frozen time from reaching later tests.
// The EnvTimeFieldsTest cases convert values passed to them and do without the machine.
class EnvTime : public EnvMachineTest {
 protected:
  void SetUp() override {
    EnvMachineTest::SetUp();
    ntsim::SetFixedTime(kStart);
  }
  void TearDown() override {
    ntsim::SetRealTime();
    EnvMachineTest::TearDown();
  }
};

TEST_F(EnvTime, GetTimeIsUtcWithOrWithoutLocalFlag) {
  EnvTimeFields utc{}, local{};
  ASSERT_EQ(EnvGetTime(&utc, FALSE), STATUS_SUCCESS);
  ASSERT_EQ(EnvGetTime(&local, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(&utc, &local, sizeof(utc)), 0);
  EXPECT_EQ(utc.Year, 2024);
  EXPECT_EQ(utc.Month, 1);
  EXPECT_EQ(utc.Day, 15);
  EXPECT_EQ(utc.Hour, 9);
  EXPECT_EQ(utc.Minute, 30);
  EXPECT_EQ(utc.Second, 0);
  EXPECT_EQ(utc.Weekday, 1);
}

TEST_F(EnvTime, QuerySystemTimeIgnoresTheLocalFlag) {
  LARGE_INTEGER a, b;
  EXPECT_EQ(EnvQuerySystemTime(&a, FALSE), STATUS_SUCCESS);
  EXPECT_EQ(EnvQuerySystemTime(&b, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(a.QuadPart, kStart);
  EXPECT_EQ(b.QuadPart, kStart);
}

TEST(EnvTimeFieldsTest, MillisecondsMicrosecondsAndReservedWords) {
  struct Case {
    LONGLONG offset;  // 100 ns units past kStart
    SHORT milliseconds;
    USHORT microseconds;
  };
  // An offset of 1234567 units is 123.4567 ms: 123 milliseconds, 456 microseconds, and the last 7
  // units are dropped.
  const Case cases[] = {{0, 0, 0}, {1234567, 123, 456}, {9999999, 999, 999}, {10, 0, 1}};
  for (const Case& c : cases) {
    LARGE_INTEGER t;
    t.QuadPart = kStart + c.offset;
    EnvTimeFields f;
    // Filled with a pattern so that the zero Reserved words must have been written by the call.
    std::memset(&f, 0xCC, sizeof(f));
    ASSERT_EQ(EnvTimeToTimeFields(&t, &f), STATUS_SUCCESS);
    EXPECT_EQ(f.Milliseconds, c.milliseconds) << c.offset;
    EXPECT_EQ(f.Microseconds, c.microseconds) << c.offset;
    EXPECT_EQ(f.Reserved[0] | f.Reserved[1] | f.Reserved[2], 0) << c.offset;
  }
}

TEST(EnvTimeFieldsTest, CopyAndLocalTime) {
  LARGE_INTEGER in, out;
  in.QuadPart = 0x0123456789ABCDEFLL;
  out.QuadPart = 0;
  EXPECT_EQ(EnvTimeCopy(&in, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.QuadPart, in.QuadPart);
  // No conversion: the output is left as it was.
  out.QuadPart = 42;
  EXPECT_EQ(EnvSystemTimeToLocalTime(&in, &out), STATUS_SUCCESS);
  EXPECT_EQ(out.QuadPart, 42);
}

TEST_F(EnvTime, DelayMovesTheClock) {
  EXPECT_EQ(EnvDelay(250), STATUS_SUCCESS);
  LARGE_INTEGER now;
  EnvQuerySystemTime(&now, FALSE);
  // The clock stands still by itself, so the whole difference comes from the delay: 250 ms at
  // 10,000 units each.
  EXPECT_EQ(now.QuadPart, kStart + 250 * 10000LL);
}

TEST_F(EnvTime, EventWaitResults) {
  HANDLE signalled = nullptr, clear = nullptr;
  // A notification event stays signalled after a wait, which lets both waits on it succeed.
  ASSERT_EQ(NtCreateEvent(&signalled, EVENT_ALL_ACCESS, nullptr, NotificationEvent, TRUE), STATUS_SUCCESS);
  ASSERT_EQ(NtCreateEvent(&clear, EVENT_ALL_ACCESS, nullptr, NotificationEvent, FALSE), STATUS_SUCCESS);
  LARGE_INTEGER timeout;
  // Negative means relative to now: 100,000 units are 10 ms.
  timeout.QuadPart = -100000;
  EXPECT_TRUE(EnvEventWait(&signalled, nullptr));
  EXPECT_TRUE(EnvEventWait(&signalled, &timeout));
  EXPECT_FALSE(EnvEventWait(&clear, &timeout));  // timed out
  HANDLE bogus = (HANDLE)(ULONG_PTR)0x7777;
  // A timeout and a failed wait both give FALSE, so a caller cannot tell them apart by the result.
  EXPECT_FALSE(EnvEventWait(&bogus, &timeout));  // failed
  NtClose(signalled);
  NtClose(clear);
}

TEST_F(EnvTime, ProcessTerminateEndsWithTheStatus) {
  // The call ends the process it runs in, so it is made inside a simulated one whose exit status
  // can be read afterwards.
  const ntsim::NativeResult r = ntsim::RunNativeProcess([] { EnvProcessTerminate((NTSTATUS)0xC0000123u); });
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.ntStatus, 0xC0000123u);
}

}  // namespace
