/*
 * Turns the engine's output into reads of a fixed length and records how the archive ended. After
 * a read returns FALSE, ArchiveFinished still at 0 means a full volume, and ArchiveFailed
 * separates a broken archive from a complete one.
 */
#include "native/app/archive_stream.h"

#include "native/app/main_guard.h"
#include "native/app/program_state.h"
#include "native/archive/tqfs_engine.h"
#include "native/archive/tqfs_status.h"
#include "platform/nt/ntrtl.h"

uint8_t ArchiveFailed = 0;

namespace {

// Carries the arguments and results of TQFSRead through the guard's single context pointer.
struct EngineRead {
  PTQFS_HANDLE engine;
  PVOID buffer;
  ULONG length;
  ULONG done;
  TQFS_STATUS status;
};

void ReadFromEngine(void* context) {
  EngineRead* read = static_cast<EngineRead*>(context);
  read->status = TQFSRead(read->engine, 0, read->buffer, read->length, &read->done);
}

}  // namespace

BOOLEAN ArchiveStreamRead(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length) {
  PTQFS_HANDLE engine = static_cast<PTQFS_HANDLE>(context);
  if (buffer == nullptr) {
    if (offset == ~0ull && ArchiveVolumeCall(TQFSNextVolume(engine, FALSE), true))
      ArchiveVolumeCall(TQFSSetMaxFileSize(engine, static_cast<ULONG>(length), static_cast<LONG>(length >> 32)), true);
    return TRUE;
  }
  EngineRead read = {engine, buffer, static_cast<ULONG>(length), 0, TQFS_STATUS_OK};
  if (MainGuardedCall("TQFSRead", ReadFromEngine, &read) != 0) {
    ArchiveFinished = 1;
    ArchiveFailed = 1;
    return FALSE;
  }
  if (!TQFS_SUCCESS(read.status) || read.done == 0) {
    // A full volume sets no flag, so the caller can go on with the next one. Success with zero
    // bytes is the regular end: finished, but not failed.
    if (read.status != TQFS_STATUS_MAX_FILE_SIZE) {
      ArchiveFinished = 1;
      if (!TQFS_SUCCESS(read.status)) ArchiveFailed = 1;
    }
    return FALSE;
  }
  // A short last piece goes out whole: the rest of it is zeros.
  if (read.done < read.length) RtlZeroMemory(static_cast<UCHAR*>(buffer) + read.done, read.length - read.done);
  return TRUE;
}

bool ArchiveVolumeCall(TQFS_STATUS status, bool notYet) {
  if (TQFS_SUCCESS(status) || (notYet && status == TQFS_STATUS_INVALID_OPERATION)) return true;
  TQFSClearProgressLine();
  EnvPrintf("%s\n", TQFSStatusText(status));
  ArchiveFinished = 1;
  ArchiveFailed = 1;
  return false;
}
