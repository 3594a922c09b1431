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

#include "native/archive/tqfs_unaligned.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const ULONG kEntries = 1u << 15;
// One byte more: an entry is also read as the low half of a 16-bit value.
UCHAR g_seen[kEntries + 1];
UCHAR g_mark = 0;
// Found pairs in a chunk's first 64 positions up to which it is taken for random.
const ULONG kFewFound = 1;

inline ULONG Entry(const UCHAR* at) { return TQFSLoad16(at) & (kEntries - 1); }

#if defined(__SSE2__)
// The positions at .. at + 3 (at an even offset), their entries taken from one load of the source
// rather than one each: the table's two reads and one record per two positions already take most
// of the slots for memory steps. The entries of at and at + 1, each with the byte after it, go
// into lane `lane` of even and odd, those of at + 2 and at + 3 into lane `lane` + 1; each even one
// is recorded right after its own lookup. Gathered this way the entries are compared with the mark
// eight at a time, fewer steps than a compare and an add per entry.
template <int lane>
inline VOID LookFour(const UCHAR* at, UCHAR* seen, UCHAR mark, __m128i& even, __m128i& odd) {
  const ULONGLONG v = TQFSLoad64(at);
  const ULONG a = (ULONG)v & (kEntries - 1);
  even = _mm_insert_epi16(even, (int)TQFSLoad16(seen + a), lane);
  seen[a] = mark;
  odd = _mm_insert_epi16(odd, (int)TQFSLoad16(seen + ((ULONG)(v >> 8) & (kEntries - 1))), lane);
  const ULONG c = (ULONG)(v >> 16) & (kEntries - 1);
  even = _mm_insert_epi16(even, (int)TQFSLoad16(seen + c), lane + 1);
  seen[c] = mark;
  odd = _mm_insert_epi16(odd, (int)TQFSLoad16(seen + ((ULONG)(v >> 24) & (kEntries - 1))), lane + 1);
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
  // reads below would wait for it to be stored. A chunk that has found next to nothing in its
  // first 64 positions goes on in the faster steps at once: random chunks find none there 96
  // times in 100 and one otherwise, chunks of text and of code three or more 94 and 98 times.
  for (ULONG i = 0; i < 4 && last - at >= 64; i++) {
    plain(at + 64);
    if (found > most) return false;
    if (found <= kFewFound) break;
  }
#if defined(__SSE2__)
  // A lane counts at most two per 16 positions, far below its limit in a chunk.
  const __m128i entryBits = _mm_set1_epi16(0x00FF), marks = _mm_set1_epi16(mark);
  __m128i counts = _mm_setzero_si128();
  const ULONG before = found;
  // The last load of a step reads 8 bytes from at + 60: up to at + 67, at most last.
  while (last - at >= 67) {
    for (ULONG j = 0; j < 64; j += 16) {
      __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
      LookFour<0>(at + j, seen, mark, even, odd);
      LookFour<2>(at + j + 4, seen, mark, even, odd);
      LookFour<4>(at + j + 8, seen, mark, even, odd);
      LookFour<6>(at + j + 12, seen, mark, even, odd);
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
