// Growable byte ring of the engine.
#include "native/archive/tqfs_ring.h"

#include <cstring>

#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

// Keeps bytes in a circular heap buffer described by a read position, a write position and a count
// of used bytes. Data enters at the back through an append, or through a tail request followed by
// a commit, leaves at the front, and can be put back in front. Equal positions mean either an
// empty or a full ring, so the used count decides. Adding bytes needs a reservation first, which
// may replace the buffer and shift the read position, so pointers into it do not survive one.
TQFS_STATUS TQFSRingReserve(PTQFS_RING ring, ULONG n) {
  if (ring == nullptr) return TQFS_STATUS_NO_PARAMETER;
  // Computed in 64 bits so that a request near 4 GiB cannot wrap into a small one.
  const ULONGLONG needed = (ULONGLONG)ring->ulUsed + n;
  if (needed <= ring->ulCapacity) return TQFS_STATUS_OK;
  if (needed > TQFS_RING_MAX_CAPACITY) return TQFS_STATUS_NO_MEMORY;

  const ULONG oldCapacity = ring->ulCapacity;
  // Starts at 1 because doubling 0 would never end. With capacity 8, 6 bytes used and 5 more
  // requested, 11 are needed and the capacity becomes 16.
  ULONG capacity = oldCapacity == 0 ? 1 : oldCapacity;
  while (capacity < needed) capacity *= 2;

  PUCHAR data = nullptr;
  if (ring->pData == nullptr || oldCapacity == 0) {
    data = (PUCHAR)EnvMemAlloc(TQFS_HEAP, 0, capacity);
    if (data == nullptr) return TQFS_STATUS_NO_MEMORY;
  } else {
    PVOID moved = nullptr;
    if (EnvMemRealloc(TQFS_HEAP, ring->pData, oldCapacity, &moved, capacity, 0) == 0)
      return TQFS_STATUS_NO_MEMORY;
    data = (PUCHAR)moved;
  }
  ring->pData = data;

  // A ring that was exactly full from offset 0 goes on after its data.
  if (ring->ulReadPos == 0 && ring->ulWritePos == 0) ring->ulWritePos = ring->ulUsed;

  // Equal positions with bytes in use mean a full ring, which also wraps. With capacity 8 growing
  // to 16, read 6 and write 3, bytes 6 to 7 move to 14 to 15, read becomes 14 and write stays 3.
  const bool wraps = ring->ulWritePos < ring->ulReadPos ||
                     (ring->ulWritePos == ring->ulReadPos && ring->ulUsed != 0);
  if (wraps) {
    // The piece from the read position to the old end moves to the new end of the buffer.
    const ULONG delta = capacity - oldCapacity;
    memmove(data + ring->ulReadPos + delta, data + ring->ulReadPos, oldCapacity - ring->ulReadPos);
    ring->ulReadPos += delta;
  }
  ring->ulCapacity = capacity;
  return TQFS_STATUS_OK;
}

// Copies n bytes (zeros for a null source) into the ring's buffer at offset, wrapping at its end.
static ULONG RingStore(PTQFS_RING ring, ULONG offset, const UCHAR* source, ULONG n) {
  // The caller must have reserved n bytes. With capacity 8, offset 6 and n 5, two bytes go to the
  // end, three to the start, and 3 is returned.
  const ULONG first = n < ring->ulCapacity - offset ? n : ring->ulCapacity - offset;
  const ULONG rest = n - first;
  if (source != nullptr) {
    memcpy(ring->pData + offset, source, first);
    memcpy(ring->pData, source + first, rest);
  } else {
    memset(ring->pData + offset, 0, first);
    memset(ring->pData, 0, rest);
  }
  if (rest != 0) return rest;
  offset += first;
  // Landing exactly on the end gives 0, which keeps the position below the capacity.
  return offset == ring->ulCapacity ? 0 : offset;
}

TQFS_STATUS TQFSRingAppend(PTQFS_RING ring, const VOID* source, ULONG n) {
  const TQFS_STATUS status = TQFSRingReserve(ring, n);
  // Unlike the put-back, an append also records its failure as the last status.
  if (TQFS_FAILED(status)) return TQFSSetLastStatus(status);
  if (n == 0) return TQFS_STATUS_OK;
  ring->ulWritePos = RingStore(ring, ring->ulWritePos, (const UCHAR*)source, n);
  ring->ulUsed += n;
  return TQFS_STATUS_OK;
}

TQFS_STATUS TQFSRingTake(PTQFS_RING ring, VOID* destination, ULONG n, PULONG taken) {
  if (taken != nullptr) *taken = 0;
  if (ring == nullptr) return TQFS_STATUS_NO_PARAMETER;
  // Asking for more than is stored is no error; the caller learns of the short count only through
  // taken.
  const ULONG k = n < ring->ulUsed ? n : ring->ulUsed;
  if (k != 0) {
    const ULONG read = ring->ulReadPos;
    const ULONG first = k < ring->ulCapacity - read ? k : ring->ulCapacity - read;
    const ULONG rest = k - first;
    if (destination != nullptr) {
      memcpy(destination, ring->pData + read, first);
      memcpy((PUCHAR)destination + first, ring->pData, rest);
    }
    if (rest != 0)
      ring->ulReadPos = rest;
    else
      ring->ulReadPos = read + first == ring->ulCapacity ? 0 : read + first;
    ring->ulUsed -= k;
  }
  if (taken != nullptr) *taken = k;
  return TQFS_STATUS_OK;
}

PUCHAR TQFSRingTail(PTQFS_RING ring, ULONG n, PULONG room) {
  *room = 0;
  if (ring == nullptr || TQFS_FAILED(TQFSRingReserve(ring, n)) || ring->pData == nullptr) return nullptr;
  // Rewinding an empty ring gives the producer the longest unbroken run.
  if (ring->ulUsed == 0) ring->ulReadPos = ring->ulWritePos = 0;
  const ULONG write = ring->ulWritePos;
  *room = write >= ring->ulReadPos ? ring->ulCapacity - write : ring->ulReadPos - write;
  return ring->pData + write;
}

VOID TQFSRingCommit(PTQFS_RING ring, ULONG n) {
  if (n == 0) return;
  const ULONG write = ring->ulWritePos + n;
  // One subtraction is enough because n stays within the room given, so write is at most the
  // capacity.
  ring->ulWritePos = write >= ring->ulCapacity ? write - ring->ulCapacity : write;
  ring->ulUsed += n;
}

TQFS_STATUS TQFSRingPutBack(PTQFS_RING ring, const VOID* source, ULONG n) {
  const TQFS_STATUS status = TQFSRingReserve(ring, n);
  if (TQFS_FAILED(status)) return status;
  if (n == 0) return TQFS_STATUS_OK;
  const UCHAR* src = (const UCHAR*)source;
  // Read after the reservation, which may have moved the read position.
  const ULONG read = ring->ulReadPos;
  // The tail of the source goes right before the read position, the head at the buffer's end.
  const ULONG near = n < read ? n : read;
  // With capacity 8, read 2 and n 5, the last two source bytes go to 0 to 1, the first three to 5
  // to 7, and read becomes 5.
  const ULONG far = n - near;
  if (src != nullptr) {
    memcpy(ring->pData + read - near, src + far, near);
    memcpy(ring->pData + ring->ulCapacity - far, src, far);
  } else {
    memset(ring->pData + read - near, 0, near);
    memset(ring->pData + ring->ulCapacity - far, 0, far);
  }
  ring->ulReadPos = far != 0 ? ring->ulCapacity - far : read - near;
  ring->ulUsed += n;
  return TQFS_STATUS_OK;
}

VOID TQFSRingFree(PTQFS_RING ring) {
  if (ring == nullptr) return;
  if (ring->pData != nullptr && ring->ulCapacity != 0) EnvMemFree(TQFS_HEAP, ring->pData);
  // The zeroed ring can be used again, since the next reservation allocates a new buffer.
  memset(ring, 0, sizeof(*ring));
}
