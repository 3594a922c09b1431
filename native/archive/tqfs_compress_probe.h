// A quick look at a block before it is compressed: whether no chunk of it can come out compressed,
// so that the block is only stored chunks and the match table need not be asked at all.
#pragma once

#include "native/archive/tqfs_types.h"

// True when every chunk of chunkSize source bytes (the last one shorter) surely fits no better
// compressed than stored. False says nothing.
BOOLEAN TQFSChunksSurelyStored(const UCHAR* source, ULONG n, ULONG chunkSize);
