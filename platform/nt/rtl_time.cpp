// Calendar fields of the platform's system time (100 ns units since
// 1 January 1601, UTC, proleptic Gregorian calendar).
#include "platform/nt/ntrtl.h"

namespace {

constexpr int64_t kTicksPerMillisecond = 10000;
constexpr int64_t kMillisecondsPerDay = 86400000;
// Days from 1 January 1601 to 1 January 1970.
constexpr int64_t kDays1601To1970 = 134774;

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (eras of 400 years that
// start on 1 March, so the leap day is the era year's last day).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

void NTAPI RtlTimeToTimeFields(PLARGE_INTEGER Time, PTIME_FIELDS TimeFields) {
  // Times before the epoch do not name a calendar date: they read as its start.
  const int64_t ticks = Time->QuadPart < 0 ? 0 : Time->QuadPart;
  const int64_t ms_total = ticks / kTicksPerMillisecond;
  const int64_t days = ms_total / kMillisecondsPerDay;
  int64_t ms = ms_total % kMillisecondsPerDay;

  int64_t y, m, d;
  CivilFromDays(days - kDays1601To1970, &y, &m, &d);
  TimeFields->Year = static_cast<CSHORT>(y);
  TimeFields->Month = static_cast<CSHORT>(m);
  TimeFields->Day = static_cast<CSHORT>(d);
  TimeFields->Hour = static_cast<CSHORT>(ms / 3600000);
  ms %= 3600000;
  TimeFields->Minute = static_cast<CSHORT>(ms / 60000);
  ms %= 60000;
  TimeFields->Second = static_cast<CSHORT>(ms / 1000);
  TimeFields->Milliseconds = static_cast<CSHORT>(ms % 1000);
  // 1 January 1601 was a Monday.
  TimeFields->Weekday = static_cast<CSHORT>((days + 1) % 7);
}

BOOLEAN NTAPI RtlTimeFieldsToTime(PTIME_FIELDS TimeFields, PLARGE_INTEGER Time) {
  const TIME_FIELDS& f = *TimeFields;
  if (f.Year < 1601 || f.Month < 1 || f.Month > 12 || f.Day < 1 || f.Day > DaysInMonth(f.Year, f.Month) ||
      f.Hour < 0 || f.Hour > 23 || f.Minute < 0 || f.Minute > 59 || f.Second < 0 || f.Second > 59 ||
      f.Milliseconds < 0 || f.Milliseconds > 999)
    return FALSE;
  const int64_t days = DaysFromCivil(f.Year, f.Month, f.Day) + kDays1601To1970;
  const int64_t ms = days * kMillisecondsPerDay + f.Hour * 3600000LL + f.Minute * 60000LL + f.Second * 1000LL +
                     f.Milliseconds;
  Time->QuadPart = ms * kTicksPerMillisecond;
  return TRUE;
}
