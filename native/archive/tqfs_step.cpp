// The step loop of TQFSRead, its error exit and the engine's error report.
#include "native/archive/tqfs_step.h"

#include <cstring>

#include "native/archive/tqfs_backup_steps.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_restore_step.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Drives a backup or restore handle through its phases, one step per pass, until the requested
// bytes are delivered, the target state is reached or a step fails. A backup drains each handle's
// output ring into the caller's buffer before it runs another step. Volumes form a chain of
// handles, and the loop starts at the caller's handle and follows the chain to the newest. Once
// the loop runs, each result passes through one exit that prints failures of the late phases and
// records the last status.
ULONG High(LONGLONG v) { return (ULONG)((ULONGLONG)v >> 32); }
ULONG Low(LONGLONG v) { return (ULONG)v; }

VOID ErrorReport(PTQFS_HANDLE h) {
  EnvConsPuts("Detailed Error Info:\n\r");
  // The index can lie past the last entry, so a name is printed only while it is within the table.
  if (h->pMfs != nullptr && h->ulFileInd < h->pMfs->ulCount) {
    PCWSTR path = TQFSNtPath(&h->pMfs->pEntries[h->ulFileInd].Name);
    if (path != nullptr)
      EnvPrintf("filename=<%s>\n\r", TQFSPrintablePath(path));
    else
      EnvConsPuts("!!!! ERROR: cant create name for log file !!!!\n\r");
  }
  EnvPrintf("header.ulFileNum=0x%x\n\r", h->Header.ulFileNum);
  // 64-bit values are printed as two unpadded halves, high first: 0x100000002 appears as "0x1 2".
  EnvPrintf("ulFileInd=0x%x, llBkSize=0x%x %x\n\r", h->ulFileInd, High(h->llBkSize), Low(h->llBkSize));
  EnvPrintf("llFilePos=0x%x %x, llCurBkSize=0x%x %x\n\r", High(h->llFilePos), Low(h->llFilePos),
            High(h->llCurBkSize), Low(h->llCurBkSize));
  EnvPrintf("llLastSizePos1=0x%x %x, llLastSizePos2=0x%x %x\n\r", High(h->llLastSizePos1), Low(h->llLastSizePos1),
            High(h->llLastSizePos2), Low(h->llLastSizePos2));
  EnvPrintf("UnReadSize=0x%x, ushlWriteSize=0x%x\n\r", h->UnReadSize, h->ushlWriteSize);
}

bool InDataOrEnd(PTQFS_HANDLE h) {
  const ULONG phase = TQFSPhase(h->ulState);
  return phase == TQFS_PHASE_DATA || phase == TQFS_PHASE_END;
}

TQFS_STATUS Exit(PTQFS_HANDLE current, TQFS_STATUS status) {
  // A following volume that fails its checks fails the caller's data phase.
  const bool printed = InDataOrEnd(current) || (current->pPrevVolume != nullptr && InDataOrEnd(current->pPrevVolume));
  // Severity 2 and above covers warnings and errors. The full-volume status is left out because it
  // signals a change of volume, and a cancelled run gets its text without the details.
  if (TQFS_SEVERITY(status) >= 2 && status != TQFS_STATUS_MAX_FILE_SIZE && printed) {
    EnvPrintf("\n\r%s\n\r", TQFSStatusText(status));
    if (status != TQFS_STATUS_CANCELLED) ErrorReport(current);
  }
  return TQFSSetLastStatus(status);
}

// One step of the current phase of a backup handle.
TQFS_STATUS BackupStep(PTQFS_HANDLE h) {
  const ULONG phase = TQFSPhase(h->ulState);
  // Bit 0 marks the two earliest phases and bit 1 tells them apart: 1 is the header, 3 the
  // properties. It must be tested before the other bits. Phase 0 does not get here, as the loop
  // handles it first.
  if (phase & 1u) return (phase & 2u) ? TQFSBackupPropertiesStep(h) : TQFSBackupHeaderStep(h);
  if (phase & TQFS_PHASE_MFS) return TQFSBackupMfsStep(h);
  if (phase & TQFS_PHASE_DATA) return TQFSBackupDataStep(h);
  return TQFSBackupEndStep(h);
}

}  // namespace

TQFS_STATUS TQFSRead(PTQFS_HANDLE handle, ULONG target, PVOID buffer, ULONG length, PULONG done) {
  if (done != nullptr) *done = 0;
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  const bool backup = (handle->ulMode & TQFS_MODE_BACKUP) != 0;
  if (backup) {
    TQFS_STATUS status = MFSEnsure(handle);
    if (TQFS_SUCCESS(status)) status = MFSPrepare(handle);
    if (TQFS_FAILED(status)) return TQFSSetLastStatus(status);
    // A backup ignores the target and runs by byte count alone, so the next check rejects it
    // without a buffer.
    target = 0;
  }
  if (buffer == nullptr && target == 0) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  ULONG wanted = length;
  // The nonzero value only keeps the zero-length exit from firing; with length 0 the byte count
  // does not end the loop. Without a target, length 0 returns success at once.
  if (target != 0 && length == 0) wanted = TQFS_FRAGMENT_MAX;
  const bool counted = length != 0;
  ULONG delivered = 0;
  PTQFS_HANDLE current = handle;
  PUCHAR out = (PUCHAR)buffer;

  for (;;) {
    if (counted && delivered >= wanted) return Exit(current, TQFS_STATUS_OK);
    if (!counted && wanted == 0) return Exit(current, TQFS_STATUS_OK);
    // The target counts as reached when the phase matches and all its bits are set, or when the
    // handle is already in a later phase.
    if (target != 0 &&
        (((current->ulState & target) == target && TQFSPhase(current->ulState) == TQFSPhase(target)) ||
         TQFSPhase(target) < TQFSPhase(current->ulState)))
      return Exit(current, TQFS_STATUS_OK);

    if (backup) {
      if (current->OutRing.ulUsed != 0 && out != nullptr) {
        ULONG taken = 0;
        // With 100 bytes wanted and 60 in the ring, this pass delivers 60 and a later one asks for
        // at most 40.
        TQFSRingTake(&current->OutRing, out + delivered, wanted - delivered, &taken);
        delivered += taken;
        if (done != nullptr) *done = delivered;
        if (delivered >= wanted) return Exit(current, TQFS_STATUS_OK);
      }
      // The caller must store a full volume's last bytes before it changes files.
      if (delivered > 0 && current->pNextVolume != nullptr) return Exit(current, TQFS_STATUS_OK);
      // ... and the archive's last bytes before the engine announces the backup complete, so a
      // failed store of them is never preceded by the success message.
      if (delivered > 0 && TQFSPhase(current->ulState) == TQFS_PHASE_END && (current->ulState & TQFS_FLAG_DONE))
        return Exit(current, TQFS_STATUS_OK);
    }
    // In a backup the older volume's ring is empty by now, so moving on keeps the bytes in order.
    if (current->pNextVolume != nullptr) {
      current = current->pNextVolume;
      continue;
    }
    // The caller has to act on the full volume; no step runs on a handle in this mode.
    if (current->ulMode & TQFS_MODE_WAITING) return Exit(current, TQFS_STATUS_MAX_FILE_SIZE);

    const ULONG phase = TQFSPhase(current->ulState);
    // Phase 0 is valid only together with the finished flag.
    if (phase == 0) {
      if (current->ulState & TQFS_FLAG_FINISHED) {
        // A finished restore closes its volume file.
        if (!backup && current->pfnVolume != nullptr)
          return Exit(current, current->pfnVolume(current->pVolumeContext, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr));
        return Exit(current, TQFS_STATUS_OK);
      }
      EnvPrintf("\n\rTQFS entered into invalid state (6)!!!! ulState=0x%x\n\r", current->ulState);
      return Exit(current, TQFS_STATUS_INVALID_STATE);
    }
    // Taken before the step, because the step may release current, after which only the caller's
    // handle can be examined.
    PTQFS_HANDLE caller = current->pPrevVolume;
    const TQFS_STATUS status = backup ? BackupStep(current) : TQFSRestoreStep(current);
    // A chained handle that merged is gone: its caller goes on.
    if (caller != nullptr && caller->pNextVolume == nullptr) current = caller;
    // Tested before the failure check, since a full volume is no error here: the next pass follows
    // the new handle or returns the status for a waiting one.
    if (status == TQFS_STATUS_MAX_FILE_SIZE) continue;
    if (TQFS_FAILED(status)) return Exit(current, status);
  }
}
