#include "native/app/disc_recording.h"

#include "platform/nt/ntstatus.h"

// Recording discs is not part of the program yet: every disc is reported as aborted, silently,
// so a recorder target ends through the continue ending and a hard-disk backup goes on without
// its rescue disc.
NTSTATUS RecordDiscs(MainContext*, HANDLE, PTQFS_HANDLE, const char*, UCHAR*, UCHAR*, WCHAR*, char*, BOOLEAN) {
  return STATUS_CANCELLED;
}
