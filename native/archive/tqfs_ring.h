// The engine's growable byte ring: stream buffers, child lists and property sets are rings.
// Every operation takes the ring by pointer; a missing ring gives 0xCBCE0008.
#pragma once

#include "native/archive/tqfs_types.h"

// Makes room so that n more bytes fit; the capacity doubles as needed and never exceeds 1 GiB.
// 0, 0xCBCE0008, or 0xCBCE0002 with the ring unchanged.
TQFS_STATUS TQFSRingReserve(PTQFS_RING ring, ULONG n);

// Appends n bytes at the back (zeros when source is null). A failed reservation adds nothing and
// becomes the last status.
TQFS_STATUS TQFSRingAppend(PTQFS_RING ring, const VOID* source, ULONG n);

// Removes min(n, used) bytes from the front into destination (discarded when it is null).
TQFS_STATUS TQFSRingTake(PTQFS_RING ring, VOID* destination, ULONG n, PULONG taken);

// Puts n bytes back in front of the read position so that the next take returns them first, in
// the source's order (zeros when source is null).
TQFS_STATUS TQFSRingPutBack(PTQFS_RING ring, const VOID* source, ULONG n);

// Free room for a producer that fills the ring itself: makes room for n more bytes, starts an empty
// ring over at offset 0, and returns the write position with the free bytes that follow it without
// wrapping in room (at least 1 when n is). Null, with room 0, when the room cannot be had.
PUCHAR TQFSRingTail(PTQFS_RING ring, ULONG n, PULONG room);
// Adds n bytes that the producer stored at the write position (n not above the room given).
VOID TQFSRingCommit(PTQFS_RING ring, ULONG n);

// Releases the buffer and zeroes the ring; a missing ring is ignored.
VOID TQFSRingFree(PTQFS_RING ring);
