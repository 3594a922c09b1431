// Why the probe is sound. A chunk of k bytes encoded to its end has the length
// 3 + k - S + floor(items / 8), where S adds up length - 2 over its T tokens (a literal costs one
// byte, a token two, a flag byte follows every eighth item), and items = k - S - T. It comes out
// compressed only when that is below k + 2, so when S > 1 + floor(items / 8). A token of length L
// at p repeats the bytes at c >= chunk start, so for j = 0 .. L - 2 the pair of bytes at p + j is
// the pair at c + j, an earlier position of the chunk. Only pairs at even offsets from the chunk
// start are recorded, and every position is looked up, in order, each before its own pair is
// recorded: of c .. c + L - 2 at least floor((L - 1) / 2) >= 1 lie at even offsets, so at least
// that many of the token's positions find their pair recorded, and L - 2 <= 2 floor((L - 1) / 2).
// Tokens do not overlap, so with R positions that find their pair, S <= 2R and T <= R, items >=
// k - 3R, and no token choice compresses the chunk when 2R <= 1 + floor((k - 3R) / 8), that is
// when 19 R <= k + 8.
// A pair is recorded under 15 of its 16 bits, so that the table stays in the first-level cache;
// two pairs that share an entry only make R larger, never smaller. An entry holds the mark of the
// chunk that recorded it last, so that a new chunk needs no clearing until the marks wrap.
#include "native/archive/tqfs_compress_probe.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const ULONG kEntries = 1u << 15;
// One byte more: an entry is also read as the low half of a 16-bit value.
UCHAR g_seen[kEntries + 1];
UCHAR g_mark = 0;

inline ULONG Load16(const UCHAR* at) {
  USHORT v;
  memcpy(&v, at, 2);
  return v;
}

inline ULONG Entry(const UCHAR* at) { return Load16(at) & (kEntries - 1); }

#if defined(__SSE2__)
// The positions at and at + 1 (an even and an odd offset): their entries, each with the byte after
// it, go into lane `lane` of even and odd; the even one is then recorded. Gathered this way the
// entries are compared with the mark eight at a time, fewer steps than a compare and an add per
// entry.
template <int lane>
inline VOID LookTwo(const UCHAR* at, UCHAR* seen, UCHAR mark, __m128i& even, __m128i& odd) {
  const ULONG a = Entry(at);
  even = _mm_insert_epi16(even, (int)Load16(seen + a), lane);
  seen[a] = mark;
  odd = _mm_insert_epi16(odd, (int)Load16(seen + Entry(at + 1)), lane);
}

// Adds up the eight 16-bit counts.
inline ULONG Total(__m128i counts) {
  const __m128i pairs = _mm_madd_epi16(counts, _mm_set1_epi16(1));
  const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
  return (ULONG)_mm_cvtsi128_si32(_mm_add_epi32(halves, _mm_shuffle_epi32(halves, 0xB1)));
}
#endif

// Whether the positions whose pair is found stay at or below the bound above.
bool ChunkSurelyStored(const UCHAR* source, ULONG s, ULONG e) {
  const ULONG k = e - s;
  const ULONG most = (k + 8) / 19;
  if (++g_mark == 0) {
    memset(g_seen, 0, sizeof g_seen);
    g_mark = 1;
  }
  const UCHAR mark = g_mark;
  UCHAR* const seen = g_seen;
  ULONG found = 0;
  const UCHAR* at = source + s;
  const UCHAR* const last = source + e - 1;  // the last position with a pair
  // Positions up to stop one by one. At an even offset: looked up, then recorded, so that a pair
  // never finds itself.
  auto plain = [&](const UCHAR* stop) {
    for (; at < stop; at += 2) {
      const ULONG a = Entry(at);
      found += seen[a] == mark;
      seen[a] = mark;
      if (at + 1 < last) found += seen[Entry(at + 1)] == mark;
    }
  };
  // Checked every 64 positions: text and runs cross the bound within a few hundred bytes. They
  // do so in the plain steps, which read an entry just written without delay, where the 16-bit
  // reads below would wait for it to be stored.
  for (ULONG i = 0; i < 4 && last - at >= 64; i++) {
    plain(at + 64);
    if (found > most) return false;
  }
#if defined(__SSE2__)
  // A lane counts at most two per 16 positions, far below its limit in a chunk.
  const __m128i entryBits = _mm_set1_epi16(0x00FF), marks = _mm_set1_epi16(mark);
  __m128i counts = _mm_setzero_si128();
  const ULONG before = found;
  while (last - at >= 64) {
    for (ULONG j = 0; j < 64; j += 16) {
      __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
      LookTwo<0>(at + j, seen, mark, even, odd);
      LookTwo<1>(at + j + 2, seen, mark, even, odd);
      LookTwo<2>(at + j + 4, seen, mark, even, odd);
      LookTwo<3>(at + j + 6, seen, mark, even, odd);
      LookTwo<4>(at + j + 8, seen, mark, even, odd);
      LookTwo<5>(at + j + 10, seen, mark, even, odd);
      LookTwo<6>(at + j + 12, seen, mark, even, odd);
      LookTwo<7>(at + j + 14, seen, mark, even, odd);
      // A found entry holds this chunk's mark; equal lanes are all ones, that is minus one.
      counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(_mm_and_si128(even, entryBits), marks));
      counts = _mm_sub_epi16(counts, _mm_cmpeq_epi16(_mm_and_si128(odd, entryBits), marks));
    }
    at += 64;
    found = before + Total(counts);
    if (found > most) return false;
  }
#endif
  plain(last);
  return found <= most;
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
