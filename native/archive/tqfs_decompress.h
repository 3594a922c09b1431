// Checked decoder of compressed blocks. It never reads or writes outside the buffers it is given;
// every damaged block gives 0xCBCE001C.
#pragma once

#include "native/archive/tqfs_types.h"

// Replaces the newest n bytes of ring (a compressed block) by the decoded block: 0 and outLength
// the decoded length; 0xCBCE001C with the n bytes back in the ring unchanged.
TQFS_STATUS TQFSDecompressBlock(PTQFS_RING ring, ULONG n, PULONG outLength, PTQFS_RING outputScratch,
                                PTQFS_RING inputScratch);

// Decoded length, or 0 when the block is corrupt.
ULONG TQFSDecompress(PUCHAR destination, ULONG capacity, const UCHAR* source, ULONG n);

TQFS_STATUS TQFSDecompressChunks(PUCHAR destination, ULONG capacity, const UCHAR* source, ULONG n,
                                 PULONG outLength);

// One compressed chunk (its header included) into [output, outputEnd); produced receives the
// bytes decoded.
TQFS_STATUS TQFSDecompressChunk(PUCHAR output, const UCHAR* outputEnd, const UCHAR* chunkStart,
                                const UCHAR* chunkEnd, PULONG produced);
