// The framing reader: record headers, fragments, the block grid, pushing back and looking ahead.
#include <cstring>

#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_restore_step.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Turns the volume stream back into records. TQFSReadRecordHeader and TQFSReadBytes call each
// other: a header is fetched as plain bytes with bInHeader set, while a read that runs out of
// fragment or block fetches the next header itself. Both draw on InRing, whose front may hold
// pushed-back bytes counted in UnReadSize. The expecting and peeking routines read a header, then
// push it back and restore the handle's state, index and fragment length when it is not to be
// consumed.
const NTSTATUS kEndOfFile = (NTSTATUS)0xC0000011u;

bool InDataOrEnd(ULONG state) {
  const ULONG phase = TQFSPhase(state);
  return phase == TQFS_PHASE_DATA || phase == TQFS_PHASE_END;
}

// The writer's flags of a record in progress that its sync headers need not repeat: the first
// fragment's mark and the data record's header and payload marks.
const ULONG kSyncTransient = TQFS_FLAG_FIRST_FRAGMENT | TQFS_FLAG_HEADER_PENDING | TQFS_FLAG_PAYLOAD_PENDING;

// The sync header must give the same state, the bytes still left in the fragment and, in the data
// phase, the same index. With 600 of 1000 fragment bytes read it has to say 400.
// TQFS_FLAG_IN_OBJECT is masked on the reader's side only, so a sync header that carries it does
// not match.
bool SyncRepeats(ULONG state, ULONG index, ULONG fragmentLeft, PTQFS_HANDLE after) {
  if ((state & ~(kSyncTransient | TQFS_FLAG_IN_OBJECT)) != (after->ulState & ~kSyncTransient)) return false;
  if (fragmentLeft != after->ushlWriteSize) return false;
  return TQFSPhase(state) != TQFS_PHASE_DATA || index == after->ulFileInd;
}

// The phases are compared apart from the flags because the bit test alone would accept a phase
// that merely contains the wanted phase's bits.
bool Accepts(ULONG state, ULONG wanted) {
  return (state & wanted) == wanted && TQFSPhase(state) == TQFSPhase(wanted);
}

// One request of 64 KiB to the volume routine, stored straight into InRing: in two pieces when the
// ring's free room wraps around its end.
TQFS_STATUS FillInRing(PTQFS_HANDLE h) {
  ULONG wanted = TQFS_WORK_RING_SIZE;
  while (wanted > 0) {
    ULONG room = 0;
    PUCHAR at = TQFSRingTail(&h->InRing, wanted, &room);
    if (at == nullptr) return TQFS_STATUS_NO_MEMORY;
    const ULONG piece = room < wanted ? room : wanted;
    ULONG got = 0;
    const TQFS_STATUS status = h->pfnVolume(h->pVolumeContext, TQFS_VOLUME_READ, at, piece, &got);
    if (TQFS_FAILED(status)) return status;
    TQFSRingCommit(&h->InRing, got);
    // A short read ends the filling with success. Bytes committed by a first piece stay in the
    // ring even if the request for the second one fails.
    if (got < piece) break;
    wanted -= piece;
  }
  return TQFS_STATUS_OK;
}

}  // namespace

// Collects the fields in locals and stores them in the handle only once the header is complete. A
// block boundary inside it makes TQFSReadBytes read a sync header and clear bInHeader; the partial
// fields are then dropped, since the nested call has already set the handle.
TQFS_STATUS TQFSReadRecordHeader(PTQFS_HANDLE handle) {
  const UCHAR entryHeader = handle->bInHeader;
  const ULONG entryWriteSize = handle->ushlWriteSize;
  // A new header can only follow a fully read fragment. Sync headers are exempt because they also
  // occur in the middle of a payload.
  if (!handle->bInSync && handle->ushlWriteSize != 0) return TQFS_STATUS_UNFINISHED_READ;
  handle->bInHeader = 1;
  TQFS_STATUS status;
  ULONG word = 0;
  USHORT fragment = 0;
  ULONG index = handle->ulFileInd;
  bool voided = false;
  do {
    status = TQFSReadBytes(handle, &word, sizeof(word), nullptr);
    if (TQFS_FAILED(status)) break;
    if (!handle->bInHeader) {
      voided = true;
      break;
    }
    status = TQFSReadBytes(handle, &fragment, sizeof(fragment), nullptr);
    if (TQFS_FAILED(status)) break;
    if (!handle->bInHeader) {
      voided = true;
      break;
    }
    // Phases may repeat or rise along the stream but not fall.
    if (TQFSPhase(handle->ulState) > TQFSPhase(word)) {
      EnvPrintf("\n\rTQFS entered into invalid state (1)!!!! ulState=0x%x, newState=0x%x\n\r", handle->ulState,
                word);
      status = TQFS_STATUS_INVALID_STATE;
      break;
    }
    if (word & TQFS_PHASE_DATA) {
      status = TQFSReadBytes(handle, &index, sizeof(index), nullptr);
      if (TQFS_FAILED(status)) break;
      if (!handle->bInHeader) {
        voided = true;
        break;
      }
    }
  } while (false);
  // A header that a block boundary voided: the sync header read there has set the state.
  if (TQFS_SUCCESS(status) && !voided) {
    handle->ulFileInd = index;
    const bool empty = (word & (TQFS_FLAG_OBJECT_START | TQFS_FLAG_OBJECT_END | TQFS_PHASE_END)) != 0;
    // A stored length of 0 means a full fragment, except in object start, object end and end phase
    // records, which may really be empty.
    handle->ushlWriteSize = (fragment == 0 && !empty) ? TQFS_FRAGMENT_MAX : fragment;
    handle->ulState = word;
    // Two header positions are kept so that TQFSUnreadRecordHeader can step back by one header.
    handle->llLastSizePos2 = handle->llLastSizePos1;
    handle->llLastSizePos1 = handle->llCurBkSize;
  }
  handle->bInHeader = entryHeader;
  if (TQFS_FAILED(status)) handle->ushlWriteSize = entryWriteSize;
  return status;
}

// Each pass takes the largest piece that fits the request, the fragment, the volume and the block,
// so one call may span several of each. A failure can follow bytes already delivered; read counts
// those.
TQFS_STATUS TQFSReadBytes(PTQFS_HANDLE handle, PVOID destination, ULONG length, PULONG read) {
  if (read != nullptr) *read = 0;
  PUCHAR to = (PUCHAR)destination;
  ULONG remaining = length;
  while (remaining > 0) {
    ULONG piece = handle->bInHeader ? remaining : (remaining < handle->ushlWriteSize ? remaining : handle->ushlWriteSize);
    if (piece == 0) {
      if ((handle->ulState & TQFS_FLAG_MORE_FRAGMENTS) == 0) return TQFS_STATUS_UNEXPECTED_READ;
      // The next fragment must repeat the current flags, though the last one lacks
      // TQFS_FLAG_MORE_FRAGMENTS. A header with the first-fragment mark starts another record, so
      // it is pushed back and the read fails.
      const TQFS_STATUS status = TQFSExpectRecordMasked(handle, handle->ulState & ~TQFS_FLAG_MORE_FRAGMENTS,
                                                        TQFS_FLAG_FIRST_FRAGMENT);
      if (status == TQFS_STATUS_EXPECTED_MISMATCH) return TQFS_STATUS_UNEXPECTED_READ;
      if (TQFS_FAILED(status)) return status;
      continue;
    }

    // Bytes pushed back were counted against the volume and the block grid when first read.
    const bool fresh = handle->UnReadSize == 0;
    if (fresh && handle->llMaxFileSize != 0) {
      // With a limit of 1000 and 990 bytes counted, a piece of 64 shrinks to 10, and the next pass
      // finds no room and turns to the next volume. That call's status is returned at once, even
      // with bytes still wanted.
      const LONGLONG room = handle->llMaxFileSize - handle->llCurBkSize;
      if (room < (LONGLONG)piece) piece = room > 0 ? (ULONG)room : 0;
      if (piece == 0) {
        if (handle->llVolDataSize < TQFS_MIN_VOLUME_DATA) return TQFS_STATUS_MAX_SIZE_TOO_SMALL;
        return TQFSRestoreNextVolume(handle);
      }
    }

    if (fresh && !handle->bInSync && handle->ulBlockSize != 0) {
      const ULONG left = handle->ulBlockPos < handle->ulBlockSize ? handle->ulBlockSize - handle->ulBlockPos : 0;
      if (left < piece) piece = left;
      if (piece == 0) {
        const UCHAR wasHeader = handle->bInHeader;
        const ULONG state = handle->ulState;
        const ULONG index = handle->ulFileInd;
        const ULONG fragmentLeft = handle->ushlWriteSize;
        // bInSync lets the nested header read pass the unfinished-fragment check and keeps it from
        // testing the block again. The position is reset first so that the sync header's own bytes
        // count in the new block.
        handle->bInSync = 1;
        handle->ulBlockPos = 0;
        const TQFS_STATUS status = TQFSReadRecordHeader(handle);
        handle->bInSync = 0;
        if (TQFS_FAILED(status)) return status;
        if (wasHeader) {
          // The partly read header is void: the sync header stands for it.
          handle->bInHeader = 0;
          return TQFS_STATUS_OK;
        }
        // Inside a payload the sync header only repeats where the stream stands.
        if (!SyncRepeats(state, index, fragmentLeft, handle)) {
          EnvPrintf("\n\rTQFS entered into invalid state (7)!!!! ulState=0x%x\n\r", handle->ulState);
          return TQFS_STATUS_INVALID_STATE;
        }
        // Brings back the flags that the sync header leaves out.
        handle->ulState = state;
        continue;
      }
    }

    TQFS_STATUS volumeStatus = TQFS_STATUS_OK;
    if (handle->InRing.ulUsed < piece) {
      if (handle->pfnVolume == nullptr) return TQFS_STATUS_END_OF_BACKUP;
      volumeStatus = FillInRing(handle);
      if (volumeStatus == TQFS_STATUS_NO_MEMORY) return volumeStatus;
    }
    // Pushed-back and fresh bytes are never taken in one piece, because only fresh ones move the
    // size and block counters.
    if (handle->UnReadSize != 0 && piece > handle->UnReadSize) piece = handle->UnReadSize;
    ULONG taken = 0;
    // At end of file the bytes already in the ring are still handed out; any other failure leaves
    // them there.
    if (TQFS_SUCCESS(volumeStatus) || volumeStatus == (TQFS_STATUS)kEndOfFile)
      TQFSRingTake(&handle->InRing, to, piece, &taken);
    if (taken > 0) {
      if (handle->UnReadSize != 0) {
        handle->UnReadSize -= taken;
      } else {
        handle->llBkSize += taken;
        handle->llCurBkSize += taken;
        if (InDataOrEnd(handle->ulState)) handle->llVolDataSize += taken;
        if (handle->ulBlockSize != 0) handle->ulBlockPos += taken;
      }
      if (!handle->bInHeader) handle->ushlWriteSize -= taken;
      if (to != nullptr) to += taken;
      remaining -= taken;
      if (read != nullptr) *read += taken;
    }
    if (TQFS_FAILED(volumeStatus) && volumeStatus != (TQFS_STATUS)kEndOfFile) return volumeStatus;
    // The source succeeded or ended, yet the ring gave nothing: the stream is exhausted.
    if (taken == 0) return TQFS_STATUS_END_OF_BACKUP;
  }
  return TQFS_STATUS_OK;
}

// The last bytes pushed back are the first read again. The fragment count is not raised here.
TQFS_STATUS TQFSUnreadBytes(PTQFS_HANDLE handle, const VOID* bytes, ULONG length) {
  const TQFS_STATUS status = TQFSRingPutBack(&handle->InRing, bytes, length);
  if (TQFS_SUCCESS(status)) handle->UnReadSize += length;
  return status;
}

// Rebuilds the header from the handle, so it must run before ulState, ulFileInd or ushlWriteSize
// change. The fields go back in reverse order, which makes the state word come first again.
TQFS_STATUS TQFSUnreadRecordHeader(PTQFS_HANDLE handle) {
  TQFS_STATUS status = TQFS_STATUS_OK;
  if (handle->ulState & TQFS_PHASE_DATA) {
    const ULONG index = handle->ulFileInd;
    status = TQFSUnreadBytes(handle, &index, sizeof(index));
  }
  if (TQFS_SUCCESS(status)) {
    const USHORT fragment = (USHORT)handle->ushlWriteSize;
    status = TQFSUnreadBytes(handle, &fragment, sizeof(fragment));
  }
  if (TQFS_SUCCESS(status)) {
    const ULONG state = handle->ulState;
    status = TQFSUnreadBytes(handle, &state, sizeof(state));
  }
  // With no payload pending, the next header read is allowed.
  handle->ushlWriteSize = 0;
  handle->llLastSizePos1 = handle->llLastSizePos2;
  return status;
}

// On success the handle stays on the new record. Bits in forbidden are dropped from wanted, so a
// caller may pass a state that contains them. The end of the backup counts as a mismatch; other
// failures pass through.
TQFS_STATUS TQFSExpectRecordMasked(PTQFS_HANDLE handle, ULONG wanted, ULONG forbidden) {
  const ULONG savedState = handle->ulState;
  const ULONG savedIndex = handle->ulFileInd;
  const ULONG savedWriteSize = handle->ushlWriteSize;
  wanted &= ~forbidden;
  TQFS_STATUS status = TQFSReadRecordHeader(handle);
  if (TQFS_SUCCESS(status) && Accepts(handle->ulState, wanted) && (handle->ulState & forbidden) == 0)
    return TQFS_STATUS_OK;
  if (TQFS_SUCCESS(status)) {
    status = TQFSUnreadRecordHeader(handle);
    if (TQFS_SUCCESS(status)) status = TQFS_STATUS_EXPECTED_MISMATCH;
  } else if (status == TQFS_STATUS_END_OF_BACKUP) {
    status = TQFS_STATUS_EXPECTED_MISMATCH;
  }
  handle->ulState = savedState;
  handle->ulFileInd = savedIndex;
  handle->ushlWriteSize = savedWriteSize;
  return status;
}

TQFS_STATUS TQFSExpectRecord(PTQFS_HANDLE handle, ULONG wanted) { return TQFSExpectRecordMasked(handle, wanted, 0); }

TQFS_STATUS TQFSExpectRecordIfNeeded(PTQFS_HANDLE handle, ULONG wanted) {
  // With payload left, the current record is judged and nothing is read.
  if (handle->ushlWriteSize != 0) return Accepts(handle->ulState, wanted) ? TQFS_STATUS_OK : TQFS_STATUS_EXPECTED_MISMATCH;
  return TQFSExpectRecord(handle, wanted);
}

TQFS_STATUS TQFSPeekRecordState(PTQFS_HANDLE handle, PULONG state) {
  *state = 0;
  const ULONG savedState = handle->ulState;
  const ULONG savedIndex = handle->ulFileInd;
  const ULONG savedWriteSize = handle->ushlWriteSize;
  TQFS_STATUS status = TQFSReadRecordHeader(handle);
  if (TQFS_SUCCESS(status)) {
    *state = handle->ulState;
    status = TQFSUnreadRecordHeader(handle);
  }
  // Restored on success as well, since peeking must not move the handle to the next record.
  handle->ulState = savedState;
  handle->ulFileInd = savedIndex;
  handle->ushlWriteSize = savedWriteSize;
  return status;
}
