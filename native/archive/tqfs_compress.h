// Block compressor: one source block of at most 64 KiB becomes a run of chunks, one per 4096
// source bytes, each compressed (LZ77 items in groups of eight behind a flag byte) or stored.
// The output is fixed by the archives already written: the same block always gives the same bytes.
#pragma once

#include "native/archive/tqfs_types.h"

#define TQFS_CHUNK_SIZE 4096u
#define TQFS_BLOCK_MAX 65536u
#define TQFS_CHUNK_COMPRESSED 0x8000u
#define TQFS_CHUNK_LENGTH_MASK 0x7FFFu
#define TQFS_MATCH_MIN 3u
#define TQFS_MATCH_MAX 18u
#define TQFS_MATCH_SLOTS 8u

// Candidates per first byte b: slot j holds the second and third bytes of a 3-byte sequence and
// where it starts in the source block. Only slots below min(counter, 8) are live, so a reset
// clears only the counters (and end). The keys of a bucket sit side by side as 16-bit values so
// that one comparison looks at all eight; each is the two bytes as they lie in the source, read as
// one little-endian value (TQFSMatchKey gives it as second x 256 + third). One bucket fills one
// cache line: a look at it touches nothing else of the table.
typedef struct alignas(64) _TQFS_MATCH_BUCKET {
  USHORT key[TQFS_MATCH_SLOTS];
  ULONG counter;
  // While a chunk is encoded: the live slots holding a position inside it, bit 2j for slot j.
  ULONG fresh;
  ULONG position[TQFS_MATCH_SLOTS];
} TQFS_MATCH_BUCKET;

typedef struct _TQFS_MATCH_TABLE {
  TQFS_MATCH_BUCKET bucket[256];
  ULONG end;  // no live slot holds a position at or after end
} TQFS_MATCH_TABLE, *PTQFS_MATCH_TABLE;

// Replaces the first n bytes of ring by their compressed form: 0 and outLength the compressed
// length, or 0x0BCE0003 with the block left as it was (outLength n). The scratch rings hold the
// copy of the block (input) and the result (output).
TQFS_STATUS TQFSCompressBlock(PTQFS_RING ring, ULONG n, PULONG outLength, PTQFS_RING outputScratch,
                              PTQFS_RING inputScratch);

// Compresses with the engine's own match table: the compressed length, or 0 when the block does
// not fit into capacity bytes.
ULONG TQFSCompress(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity);

// Compresses chunk after chunk of chunkSize source bytes, every chunk written right after the
// previous one and bounded by destination + capacity. 0xCBCE001C when a chunk does not fit.
TQFS_STATUS TQFSCompressChunks(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity,
                               ULONG chunkSize, PULONG outLength, PTQFS_MATCH_TABLE table);

VOID TQFSResetMatchTable(PTQFS_MATCH_TABLE table);

// The key of slot j of bucket b as second x 256 + third byte.
USHORT TQFSMatchKey(const TQFS_MATCH_TABLE* table, ULONG b, ULONG j);

// One chunk of the block: source offsets chunkStart to min(chunkStart + chunkSize, blockEnd),
// written at output, never at or past outputEnd. 0xCBCE001C when it fits neither compressed nor
// stored.
TQFS_STATUS TQFSCompressChunk(const UCHAR* block, ULONG chunkStart, ULONG blockEnd, PUCHAR output,
                              const UCHAR* outputEnd, ULONG chunkSize, PULONG chunkLength,
                              PTQFS_MATCH_TABLE table);

// Match at offset p of the block inside the chunk [chunkStart, chunkEnd): its length (3 to 18)
// with the candidate's offset, or 0 after p was inserted as a new candidate.
ULONG TQFSFindMatch(const UCHAR* block, ULONG chunkStart, ULONG chunkEnd, ULONG p,
                    PULONG matchPosition, PTQFS_MATCH_TABLE table);
