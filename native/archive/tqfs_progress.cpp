// The progress line of a backup or restore.
#include <cstring>

#include "native/archive/tqfs_handle.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

VOID TQFSProgressUpdate(PTQFS_PROGRESS progress, LONGLONG delta, BOOLEAN force) {
  if (progress == nullptr) return;
  progress->ullPosition += (ULONGLONG)delta;
  if ((LONGLONG)progress->ullPosition > (LONGLONG)progress->ullTotal) {
    TQFSClearProgressLine();
    EnvConsPuts("internal serious warning: pos > maxLen !!!!\n\r");
    force = TRUE;
  }
  ULONG percent = 100;
  if (progress->ullPosition != progress->ullTotal && progress->ullTotal != 0) {
    const double value = (double)progress->ullPosition / (double)progress->ullTotal * 100.0;
    // Past the total the figure only grows; it is kept inside what the line can show.
    percent = value >= 2147483647.0 ? 0x7FFFFFFFu : value <= 0.0 ? 0u : (ULONG)value;
  }
  if (percent != progress->ulLastPercent || force) {
    progress->ulLastPercent = percent;
    if (progress->bDisplay) EnvPrintf("\r %3li%% completed ", (LONG)percent);
  }
}
