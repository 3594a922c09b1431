// Why the probe is sound. A chunk of k bytes encoded to its end has the length
// 3 + k - S + floor(items / 8), where S adds up length - 2 over its T tokens (a literal costs one
// byte, a token two, a flag byte follows every eighth item), and items = k - S - T. It comes out
// compressed only when that is below k + 2, so when S > 1 + floor(items / 8). A token of length L
// at p repeats the bytes at c >= chunk start, so each of the L - 1 positions p .. p + L - 2 begins
// a pair of bytes seen before in the chunk; at least floor((L - 1) / 2) >= 1 of them lie at an even
// offset from the chunk start, and L - 2 <= 2 floor((L - 1) / 2). With R such positions at even
// offsets, S <= 2R and T <= R, so items >= k - 3R, and no token choice compresses the chunk when
// 2R <= 1 + floor((k - 3R) / 8), that is when 19 R <= k + 8. Every pair is recorded, only those at
// even offsets are looked up, exactly: a byte per pair holds the mark of the chunk that saw it
// last, so that a new chunk needs no clearing until the marks wrap.
#include "native/archive/tqfs_compress_probe.h"

#include <cstring>

namespace {

UCHAR g_seen[65536];
UCHAR g_mark = 0;

// Whether the pairs seen again in [s, e) stay at or below the bound above.
bool ChunkSurelyStored(const UCHAR* source, ULONG s, ULONG e) {
  const ULONG k = e - s;
  const ULONG most = (k + 8) / 19;
  if (++g_mark == 0) {
    memset(g_seen, 0, sizeof g_seen);
    g_mark = 1;
  }
  const UCHAR mark = g_mark;
  ULONG again = 0;
  const UCHAR* at = source + s;
  const UCHAR* const last = source + e - 1;  // the last position with a pair
  auto look = [&](const UCHAR* from) {
    USHORT pair;
    memcpy(&pair, from, 2);
    again += g_seen[pair] == mark;
    g_seen[pair] = mark;
  };
  auto record = [&](const UCHAR* from) {
    USHORT pair;
    memcpy(&pair, from, 2);
    g_seen[pair] = mark;
  };
  // Even offsets are looked up, odd ones only recorded. Checked every 64 positions: text and
  // runs cross the bound within a few hundred bytes.
  while (last - at >= 64) {
    for (const UCHAR* const stop = at + 64; at < stop; at += 4) {
      // Two 32-bit loads give the pairs at offsets 0 to 3, each as the 16-bit load below
      // would read it.
      ULONG even, odd;
      memcpy(&even, at, 4);
      memcpy(&odd, at + 1, 4);
      const ULONG a = even & 0xFFFF, c = even >> 16;
      again += g_seen[a] == mark;
      g_seen[a] = mark;
      g_seen[odd & 0xFFFF] = mark;
      again += g_seen[c] == mark;
      g_seen[c] = mark;
      g_seen[odd >> 16] = mark;
    }
    if (again > most) return false;
  }
  for (; at < last; at += 2) {
    look(at);
    if (at + 1 < last) record(at + 1);
  }
  return again <= most;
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
