// Creating, closing and releasing engine handles.
#include "native/archive/tqfs_handle.h"

#include <cstring>

#include "native/archive/tqfs_header.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Makes, chains, merges and releases engine handles. TQFSCreate builds a first handle for backup;
// when a volume is full, TQFSChainVolume puts a second handle behind it, TQFSNextVolume takes off
// its waiting flag, and TQFSMergeVolume later folds it back into the first and releases it. Both
// handles share one object table and one pair of work rings, so ownership hangs on pPrevVolume:
// only a handle without a predecessor frees the shared parts. TQFSFree demands the header magic
// before it passes a handle on to TQFSRelease, which does not look at it.
bool HasMagic(PTQFS_HANDLE handle) { return memcmp(handle->Header.szMagic, "TQFS", 4) == 0; }

// Failures that end up here are only printed; the release goes on, since the memory has to be
// given back either way. The progress line is cleared first so that the warning does not run into
// it.
VOID WarnClose(const CHAR* pattern, NTSTATUS status) {
  TQFSClearProgressLine();
  EnvPrintf(pattern, TQFSStatusText((TQFS_STATUS)status));
}

}  // namespace

PTQFS_HANDLE TQFSNewHandle(ULONG mode) {
  PTQFS_HANDLE handle = (PTQFS_HANDLE)EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, sizeof(TQFS_HANDLE));
  if (handle == nullptr) return nullptr;
  handle->ulMode = mode;
  handle->ulState = TQFS_PHASE_HEADER | TQFS_FLAG_NOT_STARTED;
  // Set explicitly because TQFSRelease closes each of these two that differs from the marker.
  handle->hDevice = handle->hFile = TQFS_NO_HANDLE;
  return handle;
}

PTQFS_HANDLE TQFSCreate(void) {
  PTQFS_HANDLE handle = TQFSNewHandle(TQFS_MODE_BACKUP);
  if (handle == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
    return nullptr;
  }
  TQFS_STATUS status = TQFSHeaderInit(&handle->Header, 1, 1);
  if (TQFS_FAILED(status)) {
    // Without the magic TQFSFree would leave the block alone.
    TQFSHeaderFree(&handle->Header);
    EnvMemFree(TQFS_HEAP, handle);
    TQFSSetLastStatus(status);
    return nullptr;
  }
  status = TQFSReserveRings(handle);
  if (TQFS_FAILED(status)) {
    // The magic is in place by now, so TQFSFree accepts the handle and also gives back rings
    // reserved before the failing one. The status is stored after the cleanup, so nothing called
    // there can overwrite it.
    TQFSFree(handle);
    TQFSSetLastStatus(status);
    return nullptr;
  }
  handle->llMaxFileSize = TQFS_DEFAULT_MAX_FILE_SIZE;
  TQFSSetLastStatus(TQFS_STATUS_OK);
  return handle;
}

// The first failure skips the remaining rings and is returned. Rings already reserved stay with
// the handle, and the caller must release it.
TQFS_STATUS TQFSReserveRings(PTQFS_HANDLE handle) {
  TQFS_STATUS status = TQFSRingReserve(&handle->InRing, TQFS_STREAM_RING_SIZE);
  if (TQFS_SUCCESS(status)) status = TQFSRingReserve(&handle->OutRing, TQFS_STREAM_RING_SIZE);
  if (TQFS_SUCCESS(status)) status = TQFSRingReserve(&handle->WorkRing1, TQFS_WORK_RING_SIZE);
  if (TQFS_SUCCESS(status)) status = TQFSRingReserve(&handle->WorkRing2, TQFS_WORK_RING_SIZE);
  return status;
}

PTQFS_HANDLE TQFSNewChained(PTQFS_HANDLE from) {
  PTQFS_HANDLE next = TQFSNewHandle(from->ulMode & ~TQFS_MODE_WAITING);
  if (next == nullptr) return nullptr;
  next->pMfs = from->pMfs;
  next->llBkSize = from->llBkSize;
  next->llMaxFileSize = from->llMaxFileSize;
  next->Progress = from->Progress;
  // Copied as records: the work buffers are shared along the chain.
  next->WorkRing1 = from->WorkRing1;
  next->WorkRing2 = from->WorkRing2;
  // This back link marks next as chained and keeps TQFSRelease away from the shared table and work
  // rings. The forward link is left to the caller, who can still fail before setting it.
  next->pPrevVolume = from;
  return next;
}

VOID TQFSFree(PTQFS_HANDLE handle) {
  if (handle == nullptr || !HasMagic(handle)) return;
  TQFSRelease(handle);
}

VOID TQFSRelease(PTQFS_HANDLE handle) {
  // A chained handle is the engine's own, whatever its header holds so far.
  if (handle->pNextVolume != nullptr) {
    // The successor goes first, while the table and work rings it shares still exist.
    TQFSRelease(handle->pNextVolume);
    handle->pNextVolume = nullptr;
  }
  // The stream rings belong to each handle separately, so they are freed for chained handles too.
  TQFSRingFree(&handle->InRing);
  TQFSRingFree(&handle->OutRing);
  // A chained restore handle owns the description and header properties it read.
  if (handle->pPrevVolume != nullptr && (handle->ulMode & TQFS_MODE_RESTORE)) TQFSHeaderFree(&handle->Header);
  if (handle->pPrevVolume == nullptr) {
    TQFSRingFree(&handle->WorkRing1);
    TQFSRingFree(&handle->WorkRing2);
    if (handle->pMfs != nullptr) MFSFree(handle->pMfs);
    TQFSHeaderFree(&handle->Header);
    if (TQFSHandleOpen(handle->hFile)) {
      const NTSTATUS status = EnvFileClose(handle->hFile);
      if (!NT_SUCCESS(status)) WarnClose("WARNING: can't close file handle (%s)\n\r", status);
    }
    if (TQFSHandleOpen(handle->hDevice)) {
      const NTSTATUS status = EnvDeviceClose(handle->hDevice);
      if (!NT_SUCCESS(status)) WarnClose("WARNING: can't close device handle (%s)\n\r", status);
    }
    if (handle->pfnVolume != nullptr && handle->pVolumeContext != nullptr) {
      const TQFS_STATUS status = handle->pfnVolume(handle->pVolumeContext, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr);
      if (TQFS_FAILED(status)) WarnClose("WARNING: can't close backup file (%s)\n\r", status);
      PTQFS_FILE_CONTEXT context = (PTQFS_FILE_CONTEXT)handle->pVolumeContext;
      EnvStringFree(&context->FileName);
      EnvMemFree(TQFS_HEAP, context);
    }
    TQFSFreeMappings(&handle->MappingTable);
  }
  memset(handle, 0, sizeof(*handle));
  EnvMemFree(TQFS_HEAP, handle);
}

TQFS_STATUS TQFSClose(PTQFS_HANDLE handle) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  TQFS_STATUS status = TQFS_STATUS_OK;
  if (handle->pPrevVolume == nullptr && handle->pfnVolume != nullptr && HasMagic(handle))
    status = handle->pfnVolume(handle->pVolumeContext, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr);
  TQFSFree(handle);
  return TQFSSetLastStatus(status);
}

TQFS_STATUS TQFSChainVolume(PTQFS_HANDLE full) {
  PTQFS_HANDLE next = TQFSNewChained(full);
  if (next == nullptr) return TQFS_STATUS_NO_MEMORY;
  LARGE_INTEGER now;
  now.QuadPart = 0;
  NTSTATUS status = EnvQuerySystemTime(&now, TRUE);
  if (!NT_SUCCESS(status)) {
    // A plain free is enough: next has no ring memory of its own yet, and its table and work rings
    // belong to full.
    EnvMemFree(TQFS_HEAP, next);
    return (TQFS_STATUS)status;
  }
  full->Header.llModificationTime = now.QuadPart;
  // Raised before the copy so that both headers carry the new number: a first volume with number 1
  // leaves 2 in full and in next.
  full->Header.ulFileNum++;
  // The copy shares the description and the property set; only the first handle frees them.
  memcpy(&next->Header, &full->Header, sizeof(TQFS_HEADER));
  status = EnvQuerySystemTime(&now, TRUE);
  if (!NT_SUCCESS(status)) {
    EnvMemFree(TQFS_HEAP, next);
    return (TQFS_STATUS)status;
  }
  full->Header.llModificationTime = now.QuadPart;
  // Mode 0x10 becomes 0x50 here. TQFSNextVolume accepts the handle only while the waiting bit is
  // set.
  next->ulMode = full->ulMode | TQFS_MODE_WAITING;
  // Linked last, so a failure above never leaves full pointing at a freed handle.
  full->pNextVolume = next;
  return TQFS_STATUS_OK;
}

TQFS_STATUS TQFSMergeVolume(PTQFS_HANDLE chained) {
  PTQFS_HANDLE caller = chained->pPrevVolume;
  if (caller == nullptr) return TQFS_STATUS_INVALID_STATE;
  caller->llBkSize = chained->llBkSize;
  caller->llCurBkSize = chained->llCurBkSize;
  caller->llVolDataSize = 0;
  caller->llMaxFileSize = chained->llMaxFileSize;
  caller->ulBlockPos = chained->ulBlockPos;
  caller->ulBlockSize = chained->ulBlockSize;
  // Only the leading payload bytes are taken over, unlike the whole-header copy in
  // TQFSChainVolume; whatever lies behind that size keeps the caller's values.
  memcpy(&caller->Header, &chained->Header, TQFS_HEADER_PAYLOAD_SIZE);
  if (caller->ulMode & TQFS_MODE_RESTORE) {
    // The chained handle read ahead into the new volume: its input goes on in the caller.
    caller->ushlWriteSize = chained->ushlWriteSize;
    caller->UnReadSize = chained->UnReadSize;
    // Swapped, not just copied, so that each ring buffer keeps exactly one owner. The caller's old
    // ring is then freed with the chained handle below.
    const TQFS_RING input = caller->InRing;
    caller->InRing = chained->InRing;
    chained->InRing = input;
  } else {
    // The new volume's last table bytes may still wait in the chained handle's output; the
    // caller's output was drained before the chained handle ran, so the two simply change places.
    const TQFS_RING output = caller->OutRing;
    caller->OutRing = chained->OutRing;
    chained->OutRing = output;
  }
  // Unlinked before the release, or the caller would keep a pointer to freed memory. The chained
  // handle keeps its own back link, which is what saves the shared table and work rings.
  caller->pNextVolume = nullptr;
  TQFSRelease(chained);
  caller->bInHeader = 0;
  caller->bInSync = 0;
  if (TQFSPhase(caller->ulState) == TQFS_PHASE_END) caller->ulRecordLeft = caller->ushlWriteSize = 0;
  static const WCHAR kMaxSizeName[] = u"1";
  // Counted string lengths are in bytes: one character takes 2, and 4 includes the terminator.
  UNICODE_STRING name{2, 4, (PWSTR)kMaxSizeName};
  return TQFSPropAddBinary(caller->Header.pProperties, &name, &caller->llMaxFileSize, sizeof(LONGLONG), TRUE);
}

TQFS_STATUS TQFSSetMaxFileSize(PTQFS_HANDLE handle, ULONG low, LONG high) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  // During a volume switch the limit goes to the chained handle, and TQFSMergeVolume carries it
  // back to the caller's. It is refused once the target's llCurBkSize has left 0.
  PTQFS_HANDLE target = handle->pNextVolume != nullptr ? handle->pNextVolume : handle;
  if ((target->ulMode & TQFS_MODE_BACKUP) == 0 || target->llCurBkSize != 0)
    return TQFSSetLastStatus(TQFS_STATUS_INVALID_OPERATION);
  // The high half is widened before the shift, which a 32-bit value could not hold: high 1 and low
  // 0x80000000 give 0x180000000, or 6 GiB.
  target->llMaxFileSize = (LONGLONG)(((ULONGLONG)(ULONG)high << 32) | low);
  static const WCHAR kMaxSizeName[] = u"1";
  UNICODE_STRING name{2, 4, (PWSTR)kMaxSizeName};
  return TQFSSetLastStatus(
      TQFSPropAddBinary(target->Header.pProperties, &name, &target->llMaxFileSize, sizeof(LONGLONG), TRUE));
}

TQFS_STATUS TQFSNextVolume(PTQFS_HANDLE handle, BOOLEAN newDisk) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  PTQFS_HANDLE next = handle->pNextVolume;
  // Clearing the waiting bit below makes a second call for the same switch end here.
  if ((handle->ulMode & TQFS_MODE_BACKUP) == 0 || next == nullptr || (next->ulMode & TQFS_MODE_WAITING) == 0)
    return TQFSSetLastStatus(TQFS_STATUS_INVALID_OPERATION);
  next->ulMode &= ~TQFS_MODE_WAITING;
  if (newDisk) {
    // The two headers are separate copies, so both must count up to stay in step.
    handle->Header.ulDiskNum++;
    next->Header.ulDiskNum++;
  }
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}
