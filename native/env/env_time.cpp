// Clock, delays, waits and the end of the process.
#include "native/env/env_time.h"

#include "platform/nt/builtins.h"
#include "platform/nt/ntioapi.h"
#include "platform/nt/ntpsapi.h"
#include "platform/nt/ntrtl.h"

// Reads the system clock, splits times into calendar fields, and wraps the delay, wait and
// termination calls. EnvGetTime chains EnvQuerySystemTime and EnvTimeToTimeFields; its local flag
// only reaches this function, which writes nothing, so the result stays UTC.
NTSTATUS EnvSystemTimeToLocalTime(const LARGE_INTEGER*, PLARGE_INTEGER) { return STATUS_SUCCESS; }

NTSTATUS EnvQuerySystemTime(PLARGE_INTEGER time, BOOLEAN local) {
  NtQuerySystemTime(time);
  if (local) EnvSystemTimeToLocalTime(time, time);
  return STATUS_SUCCESS;
}

NTSTATUS EnvTimeToTimeFields(const LARGE_INTEGER* time, EnvTimeFields* fields) {
  LARGE_INTEGER t = *time;
  TIME_FIELDS tf;
  RtlTimeToTimeFields(&t, &tf);
  fields->Year = tf.Year;
  fields->Month = tf.Month;
  fields->Day = tf.Day;
  fields->Hour = tf.Hour;
  fields->Minute = tf.Minute;
  fields->Second = tf.Second;
  fields->Milliseconds = tf.Milliseconds;
  fields->Weekday = tf.Weekday;
  // Ten units make a microsecond: 12,345,678 units are 1,234,567 microseconds, which leaves 567
  // beside 123 milliseconds.
  fields->Microseconds = (USHORT)((ULONGLONG)(t.QuadPart / 10) % 1000u);
  fields->Reserved[0] = fields->Reserved[1] = fields->Reserved[2] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS EnvGetTime(EnvTimeFields* fields, BOOLEAN local) {
  LARGE_INTEGER now;
  EnvQuerySystemTime(&now, local);
  return EnvTimeToTimeFields(&now, fields);
}

NTSTATUS EnvTimeCopy(const LARGE_INTEGER* in, PLARGE_INTEGER out) {
  out->QuadPart = in->QuadPart;
  return STATUS_SUCCESS;
}

NTSTATUS EnvDelay(ULONG milliseconds) {
  LARGE_INTEGER interval;
  // A negative interval is relative to now, in 100 ns units: 50 ms becomes -500,000. The cast
  // comes first so that the product is formed in 64 bits.
  interval.QuadPart = -(LONGLONG)milliseconds * 10000;
  return NtDelayExecution(FALSE, &interval);
}

BOOLEAN EnvEventWait(PHANDLE handle, PLARGE_INTEGER timeout) {
  const NTSTATUS status = NtWaitForSingleObject(*handle, FALSE, timeout);
  // STATUS_TIMEOUT passes NT_SUCCESS, so it needs its own test.
  return (status == STATUS_TIMEOUT || !NT_SUCCESS(status)) ? FALSE : TRUE;
}

VOID EnvProcessTerminate(NTSTATUS exitStatus) {
  NtTerminateProcess(NtCurrentProcess(), exitStatus);
  // The platform does not come back from its own termination.
  PlatTrap();
}
