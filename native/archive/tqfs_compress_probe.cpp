// Why the probe is sound. A chunk of k bytes encoded to its end has the length
// 3 + k - S + floor(items / 8), where S adds up length - 2 over its T tokens (a literal costs one
// byte, a token two, a flag byte follows every eighth item), and items = k - S - T. It comes out
// compressed only when that is below k + 2, so when S > 1 + floor(items / 8). A token of length L
// at p repeats the bytes at c >= chunk start, so for j = 0 .. L - 2 the pair of bytes at p + j is
// the pair at c + j, an earlier position of the chunk. Only pairs at even offsets from the chunk
// start are recorded, and every position is looked up: of c .. c + L - 2 at least
// floor((L - 1) / 2) >= 1 lie at even offsets, so at least that many of the token's positions find
// their pair recorded, and L - 2 <= 2 floor((L - 1) / 2). Tokens do not overlap, so with R
// positions that find their pair, S <= 2R and T <= R, items >= k - 3R, and no token choice
// compresses the chunk when 2R <= 1 + floor((k - 3R) / 8), that is when 19 R <= k + 8.
// A pair is recorded under 15 of its 16 bits, so that the table stays in the first-level cache;
// two pairs that share an entry only make R larger, never smaller. An entry holds the mark of the
// chunk that recorded it last, so that a new chunk needs no clearing until the marks wrap.
#include "native/archive/tqfs_compress_probe.h"

#include <cstring>

namespace {

const ULONG kEntries = 1u << 15;
UCHAR g_seen[kEntries];
UCHAR g_mark = 0;

inline ULONG Entry(const UCHAR* at) {
  USHORT pair;
  memcpy(&pair, at, 2);
  return pair & (kEntries - 1);
}

// Whether the positions whose pair is found stay at or below the bound above.
bool ChunkSurelyStored(const UCHAR* source, ULONG s, ULONG e) {
  const ULONG k = e - s;
  const ULONG most = (k + 8) / 19;
  if (++g_mark == 0) {
    memset(g_seen, 0, sizeof g_seen);
    g_mark = 1;
  }
  const UCHAR mark = g_mark;
  // Entries never hold a mark above the current one, so "above the one before" is "this chunk's",
  // which compiles to one compare and an add of its carry.
  const UCHAR before = (UCHAR)(mark - 1);
  UCHAR* const seen = g_seen;
  // Two counts, one per offset parity, so that the adds do not wait on each other.
  ULONG foundEven = 0, foundOdd = 0;
  const UCHAR* at = source + s;
  const UCHAR* const last = source + e - 1;  // the last position with a pair
  // At an even offset: looked up, then recorded, so that a pair never finds itself.
  auto lookAndRecord = [&](ULONG entry) {
    foundEven += seen[entry] > before;
    seen[entry] = mark;
  };
  auto look = [&](ULONG entry) { foundOdd += seen[entry] > before; };
  // Checked every 64 positions: text and runs cross the bound within a few hundred bytes.
  while (last - at >= 64) {
#pragma GCC unroll 32
    for (ULONG j = 0; j < 64; j += 2) {
      lookAndRecord(Entry(at + j));
      look(Entry(at + j + 1));
    }
    at += 64;
    if (foundEven + foundOdd > most) return false;
  }
  for (; at < last; at += 2) {
    lookAndRecord(Entry(at));
    if (at + 1 < last) look(Entry(at + 1));
  }
  return foundEven + foundOdd <= most;
}

}  // namespace

BOOLEAN TQFSChunksSurelyStored(const UCHAR* source, ULONG n, ULONG chunkSize) {
  if (chunkSize == 0) return FALSE;
  for (ULONG s = 0; s < n; s += chunkSize) {
    const ULONG e = n - s < chunkSize ? n : s + chunkSize;
    if (!ChunkSurelyStored(source, s, e)) return FALSE;
    if (e == n) break;
  }
  return TRUE;
}
