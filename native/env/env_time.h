// Clock, delays, waits and the end of the process.
#pragma once

#include "platform/nt/ntdef.h"

// The native time record, always UTC.
#pragma pack(push, 1)
typedef struct _EnvTimeFields {
  SHORT Year;
  SHORT Month;
  SHORT Day;
  SHORT Hour;
  SHORT Minute;
  SHORT Second;
  SHORT Milliseconds;
  SHORT Weekday;        // 0 = Sunday
  USHORT Microseconds;  // within the current millisecond, 0 to 999
  USHORT Reserved[3];   // always 0
} EnvTimeFields;
#pragma pack(pop)

static_assert(sizeof(EnvTimeFields) == 24);
static_assert(offsetof(EnvTimeFields, Microseconds) == 16);

// System time: 100 ns units since 1 January 1601 UTC. The local flag changes nothing.
NTSTATUS EnvQuerySystemTime(PLARGE_INTEGER time, BOOLEAN local);
NTSTATUS EnvTimeToTimeFields(const LARGE_INTEGER* time, EnvTimeFields* fields);
NTSTATUS EnvGetTime(EnvTimeFields* fields, BOOLEAN local);
// No conversion: the output is left as it is.
NTSTATUS EnvSystemTimeToLocalTime(const LARGE_INTEGER* systemTime, PLARGE_INTEGER localTime);
NTSTATUS EnvTimeCopy(const LARGE_INTEGER* in, PLARGE_INTEGER out);

// Relative, non-alertable delay.
NTSTATUS EnvDelay(ULONG milliseconds);
// Non-alertable wait; timeout null = for ever, negative = relative.
// FALSE when the wait timed out or failed.
BOOLEAN EnvEventWait(PHANDLE handle, PLARGE_INTEGER timeout);
[[noreturn]] VOID EnvProcessTerminate(NTSTATUS exitStatus);
