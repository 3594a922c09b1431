// The framing writer: record headers, fragments, the block grid and the volume limit.
#include <cstring>

#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"

namespace {

// Cuts records into fragments and appends them to OutRing, adding sync headers at block boundaries
// and chaining to a new volume at the size limit. TQFSWriteRecordHeader announces a record's full
// length, then TQFSWriteBytes supplies the payload and calls back for each further fragment
// header. ulRecordLeft counts what the record still owes and ushlWriteSize what the current
// fragment owes; the next record can start only when both are 0.
bool InDataOrEnd(ULONG state) {
  const ULONG phase = TQFSPhase(state);
  return phase == TQFS_PHASE_DATA || phase == TQFS_PHASE_END;
}

}  // namespace

// The length matters only when no record is open; for a further fragment or a sync header it is
// ignored, hence the 0 passed by TQFSWriteBytes. A record of two full fragments plus 5 bytes gets
// three headers, the first two with TQFS_FLAG_MORE_FRAGMENTS.
TQFS_STATUS TQFSWriteRecordHeader(PTQFS_HANDLE handle, ULONG length) {
  const UCHAR entryHeader = handle->bInHeader;
  const ULONG entryWriteSize = handle->ushlWriteSize;
  const ULONG entryRecordLeft = handle->ulRecordLeft;
  if (!handle->bInSync && handle->ushlWriteSize != 0) return TQFS_STATUS_UNFINISHED_WRITE;
  // A sync header must leave both counts alone, as it repeats what remains of the current
  // fragment.
  if (!handle->bInSync && !handle->bInHeader) {
    if (handle->ulRecordLeft == 0) {
      handle->ulState |= TQFS_FLAG_FIRST_FRAGMENT;
      handle->ulRecordLeft = length;
    }
    handle->ushlWriteSize = handle->ulRecordLeft < TQFS_FRAGMENT_MAX ? handle->ulRecordLeft : TQFS_FRAGMENT_MAX;
  }
  handle->ulState |= TQFS_FLAG_MORE_FRAGMENTS;
  if (handle->ushlWriteSize >= handle->ulRecordLeft) handle->ulState &= ~TQFS_FLAG_MORE_FRAGMENTS;

  handle->bInHeader = 1;
  const ULONG state = handle->ulState;
  TQFS_STATUS status = TQFSWriteBytes(handle, &state, sizeof(state), nullptr);
  // bInHeader is cleared when a sync header replaced this one; the remaining fields must then not
  // be written, because the sync header already holds them.
  if (TQFS_SUCCESS(status) && handle->bInHeader) {
    const USHORT fragment = (USHORT)handle->ushlWriteSize;
    status = TQFSWriteBytes(handle, &fragment, sizeof(fragment), nullptr);
  }
  if (TQFS_SUCCESS(status) && handle->bInHeader && (handle->ulState & TQFS_PHASE_DATA)) {
    const ULONG index = handle->ulFileInd;
    status = TQFSWriteBytes(handle, &index, sizeof(index), nullptr);
  }
  // Later fragments and sync headers inside the payload must not look like the start of a record.
  handle->ulState &= ~TQFS_FLAG_FIRST_FRAGMENT;
  handle->bInHeader = entryHeader;
  if (TQFS_FAILED(status)) {
    handle->ushlWriteSize = entryWriteSize;
    handle->ulRecordLeft = entryRecordLeft;
  }
  return status;
}

TQFS_STATUS TQFSWriteBytes(PTQFS_HANDLE handle, const VOID* source, ULONG length, PULONG written) {
  if (written != nullptr) *written = 0;
  const UCHAR* from = (const UCHAR*)source;
  ULONG remaining = length;
  while (remaining > 0) {
    if (!handle->bInHeader && handle->ushlWriteSize == 0) {
      // The payload may not exceed the length announced in the header.
      if (handle->ulRecordLeft == 0) return TQFS_STATUS_UNEXPECTED_WRITE;
      const TQFS_STATUS status = TQFSWriteRecordHeader(handle, 0);
      if (TQFS_FAILED(status)) return status;
    }
    ULONG piece = handle->bInHeader ? remaining : (remaining < handle->ushlWriteSize ? remaining : handle->ushlWriteSize);
    if (piece == 0) return TQFS_STATUS_UNEXPECTED_WRITE;

    if (handle->llMaxFileSize != 0) {
      const LONGLONG room = handle->llMaxFileSize - handle->llCurBkSize;
      if (room < (LONGLONG)piece) piece = room > 0 ? (ULONG)room : 0;
      if (piece == 0) {
        if (handle->llVolDataSize < TQFS_MIN_VOLUME_DATA) return TQFS_STATUS_MAX_SIZE_TOO_SMALL;
        const TQFS_STATUS status = TQFSChainVolume(handle);
        // The rest of the request is not written to the new volume here; written tells the caller
        // how much was taken.
        return TQFS_FAILED(status) ? status : TQFS_STATUS_MAX_FILE_SIZE;
      }
    }

    if (!handle->bInSync && (TQFSPhase(handle->ulState) & 1u) == 0) {
      const ULONG left = handle->ulBlockSize - handle->ulBlockPos;
      if (left < piece) piece = left;
      if (piece == 0) {
        const UCHAR wasHeader = handle->bInHeader;
        // With 2 bytes left in a block, a 4-byte state word puts 2 there, then the sync header
        // opens the next block. bInSync keeps that header from meeting the block check itself.
        handle->bInSync = 1;
        handle->ulBlockPos = 0;
        const TQFS_STATUS status = TQFSWriteRecordHeader(handle, 0);
        handle->bInSync = 0;
        if (TQFS_FAILED(status)) return status;
        if (wasHeader) {
          // The interrupted record header is void: the sync header took its place.
          handle->bInHeader = 0;
          return TQFS_STATUS_OK;
        }
        continue;
      }
    }

    const TQFS_STATUS status = TQFSRingAppend(&handle->OutRing, from, piece);
    // The counters move only after a successful append, so they match what OutRing received.
    if (TQFS_FAILED(status)) return status;
    if (from != nullptr) from += piece;
    remaining -= piece;
    handle->llBkSize += piece;
    handle->llCurBkSize += piece;
    if (InDataOrEnd(handle->ulState)) handle->llVolDataSize += piece;
    if (written != nullptr) *written += piece;
    if (!handle->bInHeader) {
      handle->ushlWriteSize -= piece;
      handle->ulRecordLeft -= piece;
    }
    if (handle->ulBlockSize != 0) handle->ulBlockPos += piece;
  }
  return TQFS_STATUS_OK;
}

TQFS_STATUS TQFSWriteFromRing(PTQFS_HANDLE handle, PTQFS_RING ring, ULONG length) {
  if (ring == nullptr || ring->pData == nullptr) return TQFSWriteBytes(handle, nullptr, length, nullptr);
  if (length > ring->ulUsed) return TQFS_STATUS_IO_BUFFER_CORRUPT;
  ULONG remaining = length;
  while (remaining > 0) {
    // A run stops at the end of the ring's storage: with capacity 100 and read position 90, 30
    // bytes go out as 10 and 20.
    const ULONG contiguous = ring->ulCapacity - ring->ulReadPos;
    const ULONG piece = remaining < contiguous ? remaining : contiguous;
    ULONG written = 0;
    const TQFS_STATUS status = TQFSWriteBytes(handle, ring->pData + ring->ulReadPos, piece, &written);
    // Drops just the written bytes, before the status check, so that after a failure the ring
    // starts at the first unwritten byte.
    TQFSRingTake(ring, nullptr, written, nullptr);
    remaining -= written;
    if (TQFS_FAILED(status)) return status;
  }
  return TQFS_STATUS_OK;
}
