// Block compressor. Its output is fixed by the archives already written, so every rule below
// (slot rotation, the earlier-chunk rule, the token fit, the flag byte after a full group) is kept
// exactly. The speed comes from the implementation only: a bucket's eight keys are compared as
// one value, whether the first slot with the key holds a position of this chunk is one test of
// the bucket's marks of the slots written since the chunk began, matches are compared several
// bytes at once, items are written without bound tests while a whole group (near a chunk's end,
// a single item) surely fits into the chunk's input and output, the next item's bytes after a
// short token come from the bytes its length was measured on, and runs with a period of 18
// bytes (runs of one byte among them) are written without asking the table what it would answer
// anyway. A block that the probe finds cannot shrink is stored without asking the
// table at all: the table is reset at every block, so such a block leaves nothing behind. A chunk
// of one byte value that begins as the one before it did is that chunk's copy, and the bucket is
// moved on as its encoding would move it; after a block of one byte value only that value's bucket
// of the engine's table needs the reset.
#include "native/archive/tqfs_compress.h"
#include "platform/nt/builtins.h"

#include <cstddef>
#include <cstring>

#include "native/archive/tqfs_compress_probe.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/archive/tqfs_unaligned.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The engine's one match table, reset at the start of every block.
TQFS_MATCH_TABLE g_matchTable;
// The only bucket of it that may differ from a reset one (its block was chunks of that one byte
// value), or 256 when any may. Marks are clear in every other bucket as well.
ULONG g_matchTableUsed = 256;

// Slots of a bucket that are looked at: those below its counter.
inline ULONG LiveSlots(ULONG counter) {
  return counter < TQFS_MATCH_SLOTS ? counter : TQFS_MATCH_SLOTS;
}

// A bucket's eight keys, compared and updated as one value.
#if defined(__SSE2__)
typedef __m128i Bucket;

inline Bucket BucketLoad(const USHORT* keys) {
  return _mm_loadu_si128((const __m128i*)(const VOID*)keys);
}

// Slots whose key equals key, two mask bits per slot, live slots (below counter) only. The key is
// broadcast from a register: a 16-bit spill reloaded wider would stall the loop.
inline ULONG BucketEqual(Bucket all, ULONG key, ULONG counter) {
  const ULONG live = LiveSlots(counter);
  const __m128i wanted = _mm_set1_epi32((int)(key * 0x10001u));
  return (ULONG)_mm_movemask_epi8(_mm_cmpeq_epi16(all, wanted)) & ((1u << (2 * live)) - 1);
}
#else
typedef const USHORT* Bucket;

inline Bucket BucketLoad(const USHORT* keys) { return keys; }

inline ULONG BucketEqual(Bucket keys, ULONG key, ULONG counter) {
  const ULONG live = LiveSlots(counter);
  ULONG equal = 0;
  for (ULONG j = 0; j < live; j++)
    if (keys[j] == key) equal |= 3u << (2 * j);
  return equal;
}
#endif

// The key of the sequence at at as the table keeps it: its second and third bytes as they lie in
// the source.
inline ULONG KeyAt(const UCHAR* at) { return TQFSLoad16(at + 1); }

// The token of 18 bytes at distance 18.
const ULONG kRunToken = (TQFS_MATCH_MAX - 1) * 16 + (TQFS_MATCH_MAX - TQFS_MATCH_MIN);
static_assert(kRunToken == 0x011F);
// Whole groups of eight of them, each behind its flag byte 0xFF: 16 groups, 2304 source bytes.
const ULONG kRunGroupBytes = 1 + 8 * 2;
const ULONG kRunGroups = 16;
const struct RunGroups {
  UCHAR bytes[kRunGroups * kRunGroupBytes];
  constexpr RunGroups() : bytes() {
    for (ULONG i = 0; i < sizeof bytes; i++)
      bytes[i] = i % kRunGroupBytes == 0       ? 0xFF
                 : i % kRunGroupBytes % 2 == 1 ? (UCHAR)kRunToken
                                               : (UCHAR)(kRunToken >> 8);
  }
} kRunGroupBytesAll;

// A group's last item starts at most 7 x 18 bytes on and reads at most 16 bytes from its fourth,
// and then the three bytes where the next item would start; the group writes at most 8 tokens
// before its flag byte.
const ULONG kGroupInput = 8 * TQFS_MATCH_MAX + TQFS_MATCH_MIN;
const ULONG kGroupOutput = 8 * 2;
// One item alone: its match of up to 18 bytes and the three bytes after it; a token's two bytes.
const ULONG kItemInput = TQFS_MATCH_MAX + TQFS_MATCH_MIN;
const ULONG kItemOutput = 2;

// The first offset at or after p, below e, whose byte differs from the one 18 before it; e when
// none does. Up to there the block repeats itself with a period of 18 bytes.
inline ULONG PeriodEnd(const UCHAR* block, ULONG p, ULONG e) {
#if defined(__SSE2__)
  auto same16 = [block](ULONG at) {
    const __m128i now = _mm_loadu_si128((const __m128i*)(const VOID*)(block + at));
    const __m128i before = _mm_loadu_si128((const __m128i*)(const VOID*)(block + at - TQFS_MATCH_MAX));
    return _mm_cmpeq_epi8(now, before);
  };
  // 128 bytes a turn, then 16.
  for (; p + 128 <= e; p += 128) {
    const __m128i low = _mm_and_si128(_mm_and_si128(same16(p), same16(p + 16)),
                                      _mm_and_si128(same16(p + 32), same16(p + 48)));
    const __m128i high = _mm_and_si128(_mm_and_si128(same16(p + 64), same16(p + 80)),
                                       _mm_and_si128(same16(p + 96), same16(p + 112)));
    if (_mm_movemask_epi8(_mm_and_si128(low, high)) != 0xFFFF) break;
  }
  for (; p + 16 <= e; p += 16) {
    const ULONG same = (ULONG)_mm_movemask_epi8(same16(p));
    if (same != 0xFFFF) return p + (ULONG)PlatCountTrailingZeros32(~same);
  }
#endif
  while (p < e && block[p] == block[p - TQFS_MATCH_MAX]) p++;
  return p;
}

// Output bytes asked for at the start of a block that begins with kFirstLook bytes of one value
// (its first chunk takes 488 bytes when all of it is that value).
const ULONG kFirstOutputAsked = 512;
const ULONG kFirstLook = 64;

inline bool BeginsAsOneValue(const UCHAR* source, ULONG n) {
  if (n < kFirstLook) return false;
  const ULONGLONG all = source[0] * 0x0101010101010101ull;
  for (ULONG at = 0; at < kFirstLook; at += 8)
    if (TQFSLoad64(source + at) != all) return false;
  return true;
}

// A stored chunk: its header and its k source bytes.
inline ULONG StoreChunk(PUCHAR output, const UCHAR* source, ULONG k) {
  memcpy(output + 2, source, k);
  output[0] = (UCHAR)(k + 2);
  output[1] = (UCHAR)((k + 2) >> 8);
  return k + 2;
}

// Length of the match at p against c, 3 to 18, not reaching the chunk end e.
inline ULONG MatchLength(const UCHAR* block, ULONG c, ULONG p, ULONG e) {
  ULONG length = TQFS_MATCH_MIN;
#if defined(__SSE2__)
  if (p + TQFS_MATCH_MIN + 16 <= e) {
    const __m128i a = _mm_loadu_si128((const __m128i*)(const VOID*)(block + p + TQFS_MATCH_MIN));
    const __m128i b = _mm_loadu_si128((const __m128i*)(const VOID*)(block + c + TQFS_MATCH_MIN));
    const ULONG differ = ~(ULONG)_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) | 0x8000u;
    const ULONG same = (ULONG)PlatCountTrailingZeros32(differ);  // at most 15 more bytes
    return length + same;
  }
#endif
  while (length < TQFS_MATCH_MAX && p + length < e && block[p + length] == block[c + length])
    length++;
  return length;
}

// The match finder at p, p + 3 <= e (the chunk loop has the same steps inline).
inline ULONG FindMatch(const UCHAR* block, ULONG s, ULONG e, ULONG p, PULONG matchPosition,
                       PTQFS_MATCH_TABLE table) {
  const ULONG b = block[p];
  const ULONG key = KeyAt(block + p);
  const ULONG counter = table->bucket[b].counter;
  const Bucket all = BucketLoad(table->bucket[b].key);
  const ULONG equal = BucketEqual(all, key, counter);
  if (equal != 0) {
    // Only the first slot with the key counts, even when it holds a sequence of an earlier chunk.
    const ULONG j = (ULONG)PlatCountTrailingZeros32(equal) / 2;
    const ULONG c = table->bucket[b].position[j];
    if (c >= s) {
      table->bucket[b].position[j] = p;
      *matchPosition = c;
      return MatchLength(block, c, p, e);
    }
  }
  const ULONG j = counter % TQFS_MATCH_SLOTS;
  table->bucket[b].counter = counter + 1;
  table->bucket[b].key[j] = (USHORT)key;
  table->bucket[b].position[j] = p;
  return 0;
}

#if defined(__SSE2__)
// Whether the 18 bytes at at repeat the 18 before them.
inline bool RepeatsPeriod(const UCHAR* at) {
  const __m128i now = _mm_loadu_si128((const __m128i*)(const VOID*)at);
  const __m128i before = _mm_loadu_si128((const __m128i*)(const VOID*)(at - TQFS_MATCH_MAX));
  USHORT tailNow, tailBefore;
  memcpy(&tailNow, at + 16, 2);
  memcpy(&tailBefore, at + 16 - TQFS_MATCH_MAX, 2);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(now, before)) == 0xFFFF && tailNow == tailBefore;
}

// The position at byteOffset into a bucket's positions, addressed from the bucket itself so that
// each access is one address with a scaled index.
inline ULONG* PositionAt(TQFS_MATCH_BUCKET* bucket, SIZE_T byteOffset) {
  return (ULONG*)(VOID*)((PUCHAR)bucket + offsetof(TQFS_MATCH_BUCKET, position) + byteOffset);
}

// Where a chunk's encoding stands between two items.
struct ChunkCursor {
  ULONG p;      // source offset of the next item
  ULONG q;      // output offset of the next item, from the chunk's start
  ULONG f;      // output offset of the current group's flag byte
  ULONG bit;    // flag bit of the next item
  ULONG flags;  // the current group's flag bits so far
};

// Encodes whole groups while a group surely lies inside the chunk and its output, and single
// items while one does, so that no item needs a bound test of its own. Returns the slot of the
// token of 18 bytes it stopped after (that item fully counted) when the next 18 bytes repeat it,
// or null once the chunk's end is near. Either way of going on after such a token gives the same
// bytes; the run writer is only faster where there is a run. Kept out of line so that its loop
// has the registers to itself.
__attribute__((noinline)) ULONG* EncodeGroups(const UCHAR* block, ULONG e, PUCHAR output,
                                              ULONG limit, ChunkCursor* cursor,
                                              PTQFS_MATCH_TABLE table) {
  ULONG p = cursor->p, f = cursor->f, bit = cursor->bit, flags = cursor->flags;
  const UCHAR* ip = block + p;
  PUCHAR op = output + cursor->q;
  ULONG* run = nullptr;
  const UCHAR* const chunkEnd = block + e;
  // The next item's first byte and key. After a token of up to 8 bytes they are taken from the
  // bytes its length was measured on, sooner than a load from where it ends.
  ULONG b = 0;
  ULONG key = 0;
  auto readNext = [&] {
    b = ip[0];
    key = KeyAt(ip);
  };
  // One item with flag bit itemBit; true when it was a token of 18 bytes (its slot in run).
  auto item = [&](const ULONG itemBit) __attribute__((always_inline)) {
    TQFS_MATCH_BUCKET* const bucket = &table->bucket[b];
    USHORT* const keys = bucket->key;
    const ULONG counter = bucket->counter;
    const __m128i all = _mm_load_si128((const __m128i*)(const VOID*)keys);
    const __m128i wanted = _mm_set1_epi16((short)key);
    const ULONG equal = (ULONG)_mm_movemask_epi8(_mm_cmpeq_epi16(all, wanted));
    // The first slot with the key decides; it is a match when it was written in this chunk.
    if ((equal & (0u - equal) & bucket->fresh) != 0) {
      ULONG* const slot = PositionAt(bucket, 2 * (SIZE_T)PlatCountTrailingZeros32(equal));
      const ULONG c = *slot;
      *slot = p;
      // Up to 15 bytes after the first three, eight at a time.
      const UCHAR* const from = block + c;
      const ULONGLONG now = TQFSLoad64(ip + TQFS_MATCH_MIN);
      const ULONGLONG differ = now ^ TQFSLoad64(from + TQFS_MATCH_MIN);
      auto token = [&](const ULONG length) {
        const ULONG value = (p - c - 1) * 16 + (length - TQFS_MATCH_MIN);
        op[0] = (UCHAR)value;
        op[1] = (UCHAR)(value >> 8);
        op += 2;
        flags |= itemBit;
        ip += length;
        p += length;
      };
      if (differ != 0) {
        const ULONG same = (ULONG)PlatCountTrailingZeros64(differ);
        token(TQFS_MATCH_MIN + same / 8);
        if (same < 48) {
          // The match ends at least three bytes before the end of these eight: the next item's
          // first byte and key are among them.
          const ULONGLONG next = now >> (same & 56);
          b = (ULONG)next & 0xFF;
          key = (ULONG)(next >> 8) & 0xFFFF;
        } else {
          readNext();
        }
        return false;
      }
      // The last of these eight bytes would be the nineteenth: it never counts.
      const ULONGLONG more =
          (TQFSLoad64(ip + TQFS_MATCH_MIN + 8) ^ TQFSLoad64(from + TQFS_MATCH_MIN + 8)) | (1ull << 56);
      const ULONG length = TQFS_MATCH_MIN + 8 + (ULONG)PlatCountTrailingZeros64(more) / 8;
      token(length);
      readNext();
      // The run writer takes over only where the next 18 bytes repeat the 18 just matched;
      // elsewhere it would write nothing, and leaving the loop for it costs more than this look.
      if (length == TQFS_MATCH_MAX && ip + TQFS_MATCH_MAX <= chunkEnd && RepeatsPeriod(ip)) {
        run = slot;
        return true;
      }
    } else {
      const ULONG next = counter % TQFS_MATCH_SLOTS;
      bucket->counter = counter + 1;
      bucket->fresh |= 1u << (2 * next);
      // One narrow store: measured cheaper than writing the whole bucket back, even though the
      // next wide look at the bucket may have to wait for it.
      keys[next] = (USHORT)key;
      *PositionAt(bucket, sizeof(ULONG) * next) = p;
      *op++ = (UCHAR)b;
      ip++;
      p++;
      readNext();
    }
    return false;
  };
  const UCHAR* const fitIn = chunkEnd - kGroupInput;
  PUCHAR const fitOut = output + limit - kGroupOutput;
  // After the eighth item the next flag byte follows at once.
  auto endGroup = [&] {
    output[f] = (UCHAR)flags;
    flags = 0;
    bit = 1;
    f = (ULONG)(op - output);
    op++;
  };
  auto fits = [&] { return ip <= fitIn && op <= fitOut; };
  const UCHAR* const fitOneIn = chunkEnd - kItemInput;
  PUCHAR const fitOneOut = output + limit - kItemOutput;
  auto fitsOne = [&] { return ip <= fitOneIn && op <= fitOneOut; };

  if (!fitsOne()) goto stop;
  readNext();
  for (;;) {
    // Whole groups, each item with its own flag bit.
    if (bit == 1) {
      while (fits()) {
        if (item(0x01)) { bit = 0x02; goto stop; }
        if (item(0x02)) { bit = 0x04; goto stop; }
        if (item(0x04)) { bit = 0x08; goto stop; }
        if (item(0x08)) { bit = 0x10; goto stop; }
        if (item(0x10)) { bit = 0x20; goto stop; }
        if (item(0x20)) { bit = 0x40; goto stop; }
        if (item(0x40)) { bit = 0x80; goto stop; }
        const bool stopped = item(0x80);
        endGroup();
        if (stopped) goto stop;
      }
    }
    // The rest of a group begun elsewhere, or items near the chunk's end: one at a time.
    if (!fitsOne()) break;
    const bool stopped = item(bit);
    if (bit == 0x80) {
      endGroup();
    } else {
      bit <<= 1;
    }
    if (stopped) break;
  }
stop:
  cursor->p = p;
  cursor->q = (ULONG)(op - output);
  cursor->f = f;
  cursor->bit = bit;
  cursor->flags = flags;
  return run;
}
#endif

// Asks for the source bytes [from, to), the next chunk, while this one is encoded: a run is scanned
// faster than the memory streams it in unasked.
inline VOID FetchAhead(const UCHAR* block, ULONG from, ULONG to) {
#if defined(__SSE2__)
  for (ULONG at = from; at < to; at += 64) _mm_prefetch((const char*)block + at, _MM_HINT_T0);
#endif
}

// Marks, at the start of the chunk from s on, the live slots that hold a position inside it: none
// when the table comes from this block's earlier chunks, as it does in a block's encoding.
inline VOID MarkFresh(PTQFS_MATCH_TABLE table, ULONG s) {
  if (table->end <= s) {
    for (TQFS_MATCH_BUCKET& bucket : table->bucket) bucket.fresh = 0;
    return;
  }
  for (TQFS_MATCH_BUCKET& bucket : table->bucket) {
    bucket.fresh = 0;
    for (ULONG j = 0; j < LiveSlots(bucket.counter); j++)
      if (bucket.position[j] >= s) bucket.fresh |= 1u << (2 * j);
  }
}

// A position p now held by the table.
inline VOID Holds(PTQFS_MATCH_TABLE table, ULONG p) {
  if (table->end <= p) table->end = p + 1;
}

// A chunk that is one byte value from end to end: its lookups all go to that value's bucket with
// the same key, and every position the table holds at the chunk's start lies in an earlier chunk,
// so only the bucket's counter and which live slots hold the key decide the chunk's bytes and
// what it does to the bucket. When the chunk before was the same value and length and began the
// same way (below), this one comes out as the same bytes and touches the same slots: those that
// now hold a position of the chunk before, which move on by the distance between the two chunks.
struct UniformChunk {
  bool valid;
  UCHAR value;
  ULONG start;         // source offset of the chunk
  ULONG size;          // its source bytes
  ULONG counter;       // the bucket's counter at its start
  ULONG keyed;         // live slots holding the chunk's key at its start, a bit each
  ULONG output;        // output offset of its bytes, from the destination's start
  ULONG length;        // their number
  ULONG counterAdded;  // insertions it made
};

// The first offset at or after s, below e, whose byte differs from the one at s; e when none does.
// While it scans, it asks for the source bytes ahead bytes on (below blockEnd): a one-value chunk
// is scanned far faster than memory streams it in, so the asking has to run well ahead of the
// scan, and spread along it rather than in one burst that fills the queue of misses at once.
inline ULONG UniformUpTo(const UCHAR* block, ULONG s, ULONG e, ULONG blockEnd, ULONG ahead) {
  ULONG p = s;
#if defined(__SSE2__)
  const __m128i value = _mm_set1_epi8((char)block[s]);
  auto same16 = [block, value](ULONG at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(const VOID*)(block + at)), value);
  };
  for (; p + 64 <= e; p += 64) {
    if (blockEnd - p > ahead) _mm_prefetch((const char*)block + p + ahead, _MM_HINT_T0);
    const __m128i all = _mm_and_si128(_mm_and_si128(same16(p), same16(p + 16)),
                                      _mm_and_si128(same16(p + 32), same16(p + 48)));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
  for (; p + 16 <= e; p += 16) {
    const ULONG same = (ULONG)_mm_movemask_epi8(same16(p));
    if (same != 0xFFFF) return p + (ULONG)PlatCountTrailingZeros32(~same);
  }
#endif
  while (p < e && block[p] == block[s]) p++;
  return p;
}

// The bucket's state at the start of the one-value chunk [s, e); not valid when some live slot
// holds a position at or after s (a table that did not come from this block's earlier chunks).
inline UniformChunk UniformStart(const UCHAR* block, ULONG s, ULONG e, PTQFS_MATCH_TABLE table) {
  UniformChunk u = {};
  u.value = block[s];
  u.start = s;
  u.size = e - s;
  u.counter = table->bucket[u.value].counter;
  const ULONG live = LiveSlots(u.counter);
  const USHORT key = (USHORT)(u.value * 257u);
  for (ULONG j = 0; j < live; j++) {
    if (table->bucket[u.value].position[j] >= s) return u;
    if (table->bucket[u.value].key[j] == key) u.keyed |= 1u << j;
  }
  u.valid = true;
  return u;
}

// Whether two such chunks go the same way. The first lookup finds no slot of the chunk, so
// positions are inserted from slot counter mod 8 on until one of them becomes the first live slot
// with the key (at once when no live slot holds the key; else when the rotation reaches or passes
// below the first one that does); from then on every lookup matches that slot. So where the
// rotation stands and which live slot is the first with the key decide it all, also which slots
// are touched.
inline bool SameStart(const UniformChunk& a, const UniformChunk& b) {
  return a.value == b.value && a.size == b.size && b.start + b.size == a.start &&
         a.counter % TQFS_MATCH_SLOTS == b.counter % TQFS_MATCH_SLOTS &&
         (a.keyed & (0u - a.keyed)) == (b.keyed & (0u - b.keyed));
}

// Writes the chunk now as the copy of the chunk before and leaves the bucket as its encoding
// would.
inline VOID ReplayUniform(PUCHAR output, const UCHAR* before, const UniformChunk& now,
                          const UniformChunk& last, PTQFS_MATCH_TABLE table) {
  memcpy(output, before, last.length);
  table->bucket[now.value].counter = now.counter + last.counterAdded;
  // The slots the chunk before touched are live ones; the others may hold anything.
  const ULONG live = LiveSlots(now.counter);
  for (ULONG j = 0; j < live; j++) {
    ULONG& position = table->bucket[now.value].position[j];
    if (position >= last.start && position < now.start) position += now.start - last.start;
  }
  Holds(table, now.start + now.size - 1);
}

// A reset bucket: no live slot and no mark, so that the first chunk after a reset needs no marks
// cleared (counter and marks share a word's worth of the bucket's line).
inline VOID ResetBucket(TQFS_MATCH_BUCKET& bucket) {
  bucket.counter = 0;
  bucket.fresh = 0;
}

}  // namespace

VOID TQFSResetMatchTable(PTQFS_MATCH_TABLE table) {
  for (TQFS_MATCH_BUCKET& bucket : table->bucket) ResetBucket(bucket);
  table->end = 0;
}

USHORT TQFSMatchKey(const TQFS_MATCH_TABLE* table, ULONG b, ULONG j) {
  const UCHAR* const bytes = (const UCHAR*)&table->bucket[b].key[j];
  return (USHORT)(bytes[0] * 256u + bytes[1]);
}

ULONG TQFSFindMatch(const UCHAR* block, ULONG chunkStart, ULONG chunkEnd, ULONG p,
                    PULONG matchPosition, PTQFS_MATCH_TABLE table) {
  if (p + TQFS_MATCH_MIN > chunkEnd) return 0;  // the last two bytes of a chunk are literals
  ULONG c = 0;
  const ULONG length = FindMatch(block, chunkStart, chunkEnd, p, &c, table);
  Holds(table, p);
  if (length != 0 && matchPosition != nullptr) *matchPosition = c;
  return length;
}

namespace {

// TQFSCompressChunk; unmarked when no bucket has a mark (the table was just reset), so that none
// needs clearing; oneValue when the chunk is known to be one byte value, so that a run goes on
// to its end without being looked at again.
TQFS_STATUS CompressChunk(const UCHAR* block, ULONG chunkStart, ULONG blockEnd, PUCHAR output,
                          const UCHAR* outputEnd, ULONG chunkSize, PULONG chunkLength,
                          PTQFS_MATCH_TABLE table, bool unmarked, bool oneValue) {
  const ULONG s = chunkStart;
  const ULONG e = blockEnd - s < chunkSize ? blockEnd : s + chunkSize;
  const ULONG k = e - s;
  // Output offsets from the chunk's start; room is what is left up to the output end.
  const SIZE_T roomLeft = outputEnd > output ? (SIZE_T)(outputEnd - output) : 0;
  const ULONG room = roomLeft < k + 3 ? (ULONG)roomLeft : k + 3;  // no chunk uses more
  const ULONG limit = k + 2 < room ? k + 2 : room;
  // Positions below lookupEnd have three bytes left in the chunk; the last two are literals.
  const ULONG lookupEnd = k >= 2 ? e - 2 : s;

  ULONG f = 2, q = 3, bit = 1, flags = 0, p = s;
  bool tokenCut = false;
  if (!unmarked) MarkFresh(table, s);
  FetchAhead(block, e, blockEnd - e < chunkSize ? blockEnd : e + chunkSize);
  // Every item is followed by this: after the eighth of a group the next flag byte follows at
  // once, even when no item follows it.
  auto nextItem = [&] {
    if (bit == 0x80) {
      output[f] = (UCHAR)flags;
      flags = 0;
      bit = 1;
      f = q;
      q++;
    } else {
      bit <<= 1;
    }
  };
  // After a token of 18 bytes: while the next 18 bytes repeat the 18 just matched, the finder
  // would pick the same slot (same first byte and key, no insertion since) and match 18 bytes at
  // distance 18. Those tokens are written directly, with the same slot update; runs of one byte
  // are the common case. Whole groups of eight such tokens are one store. In a chunk of one value
  // the run goes on to the chunk's end: the token of 18 bytes started at or after s.
  auto repeatRun = [&](ULONG* slotPosition) {
    ULONG runs = ((oneValue ? e : PeriodEnd(block, p, e)) - p) / TQFS_MATCH_MAX;
    const ULONG from = p;
    while (runs > 0 && q + 1 < limit) {
      if (bit == 1 && runs >= 8 && q + 2 * 8 <= limit) {
        // Groups from the current flag byte on: each needs its 16 token bytes below limit.
        ULONG groups = runs / 8;
        const ULONG fit = (limit - q - 2 * 8) / kRunGroupBytes + 1;
        if (groups > fit) groups = fit;
        if (groups > kRunGroups) groups = kRunGroups;
        memcpy(output + f, kRunGroupBytesAll.bytes, groups * kRunGroupBytes);
        f += groups * kRunGroupBytes;
        q = f + 1;
        p += groups * 8 * TQFS_MATCH_MAX;
        runs -= groups * 8;
        continue;
      }
      flags |= bit;
      output[q] = (UCHAR)kRunToken;
      output[q + 1] = (UCHAR)(kRunToken >> 8);
      q += 2;
      p += TQFS_MATCH_MAX;
      runs--;
      nextItem();
    }
    if (p != from) *slotPosition = p - TQFS_MATCH_MAX;
  };
  while (p < lookupEnd && q < limit) {
#if defined(__SSE2__)
    if (p + kItemInput <= e && q + kItemOutput <= limit) {
      ChunkCursor cursor = {p, q, f, bit, flags};
      ULONG* const run = EncodeGroups(block, e, output, limit, &cursor, table);
      p = cursor.p;
      q = cursor.q;
      f = cursor.f;
      bit = cursor.bit;
      flags = cursor.flags;
      if (run != nullptr) repeatRun(run);
      continue;
    }
#endif
    // The match finder, inline: the first live slot of bucket b with an equal key.
    const ULONG b = block[p];
    const ULONG key = KeyAt(block + p);
    const ULONG counter = table->bucket[b].counter;
    USHORT* const keys = table->bucket[b].key;
    const Bucket all = BucketLoad(keys);
    const ULONG equal = BucketEqual(all, key, counter);
    ULONG j = (ULONG)PlatCountTrailingZeros32(equal | 0x10000u) / 2;
    ULONG c = 0;
    if (equal != 0 && (c = table->bucket[b].position[j]) >= s) {
      table->bucket[b].position[j] = p;
      const ULONG length = MatchLength(block, c, p, e);
      if (q + 1 >= limit) {
        tokenCut = true;  // the token does not fit
        break;
      }
      flags |= bit;
      const ULONG token = (p - c - 1) * 16 + (length - TQFS_MATCH_MIN);
      output[q] = (UCHAR)token;
      output[q + 1] = (UCHAR)(token >> 8);
      q += 2;
      p += length;
      nextItem();
      if (length == TQFS_MATCH_MAX) repeatRun(&table->bucket[b].position[j]);
    } else {
      j = counter % TQFS_MATCH_SLOTS;
      table->bucket[b].counter = counter + 1;
      table->bucket[b].fresh |= 1u << (2 * j);
      keys[j] = (USHORT)key;
      table->bucket[b].position[j] = p;
      output[q++] = block[p++];
      nextItem();
    }
  }
  // The last two bytes of a chunk are literals and are not looked up.
  while (!tokenCut && p < e && q < limit) {
    output[q++] = block[p++];
    nextItem();
  }

  if (k > 0) Holds(table, e - 1);  // positions are taken only below the chunk end

  if (p >= e && q < k + 2 && q < room) {
    output[f] = (UCHAR)flags;
    const ULONG header = q | TQFS_CHUNK_COMPRESSED;
    output[0] = (UCHAR)header;
    output[1] = (UCHAR)(header >> 8);
    if (chunkLength != nullptr) *chunkLength = q;
    return TQFS_STATUS_OK;
  }
  if (k + 2 > room) return TQFS_STATUS_BLOCK_CORRUPT;
  const ULONG length = StoreChunk(output, block + s, k);
  if (chunkLength != nullptr) *chunkLength = length;
  return TQFS_STATUS_OK;
}

// TQFSCompressChunks; unmarked as for CompressChunk. *only: the byte value every chunk was made
// of, or 256 when the chunks were not all of one value (or not all found so).
TQFS_STATUS CompressChunks(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity,
                           ULONG chunkSize, PULONG outLength, PTQFS_MATCH_TABLE table, bool unmarked,
                           PULONG only) {
  *only = 256;
  if (outLength != nullptr) *outLength = 0;
  if (chunkSize == 0 || chunkSize > TQFS_CHUNK_LENGTH_MASK - 2) return TQFS_STATUS_NO_PARAMETER;
  const UCHAR* end = destination + capacity;
  ULONG written = 0;
  UniformChunk last = {};
  // The scan of a one-value chunk asks for the chunk after the next one; the next one was asked
  // for by the scan of the chunk before (no chunk is replayed without that one being scanned to
  // its end) or by the encoding of the chunk before.
  const ULONG ahead = 2 * chunkSize;
  bool allOneValue = true;
  for (ULONG s = 0; s < n; s += chunkSize) {
    const ULONG e = n - s < chunkSize ? n : s + chunkSize;
    // Room for the chunk however it comes out: then only its own bytes and the table decide it.
    const bool roomy = capacity - written >= e - s + 3;
    UniformChunk now = {};
    if (roomy && UniformUpTo(source, s, e, n, ahead) == e) now = UniformStart(source, s, e, table);
    ULONG length = 0;
    if (now.valid && last.valid && SameStart(now, last)) {
      ReplayUniform(destination + written, destination + last.output, now, last, table);
      length = last.length;
    } else {
      const TQFS_STATUS status = CompressChunk(source, s, n, destination + written, end, chunkSize,
                                               &length, table, unmarked && s == 0, now.valid);
      if (TQFS_FAILED(status)) return status;
    }
    allOneValue = allOneValue && now.valid && now.value == source[0];
    // Either way the bucket's counter now tells how many insertions the chunk made.
    now.output = written;
    now.length = length;
    if (now.valid) now.counterAdded = table->bucket[now.value].counter - now.counter;
    last = now;
    written += length;
    if (e == n) break;
  }
  if (allOneValue && n > 0) *only = source[0];
  if (outLength != nullptr) *outLength = written;
  return TQFS_STATUS_OK;
}

}  // namespace

TQFS_STATUS TQFSCompressChunk(const UCHAR* block, ULONG chunkStart, ULONG blockEnd, PUCHAR output,
                              const UCHAR* outputEnd, ULONG chunkSize, PULONG chunkLength,
                              PTQFS_MATCH_TABLE table) {
  return CompressChunk(block, chunkStart, blockEnd, output, outputEnd, chunkSize, chunkLength, table,
                       false, false);
}

TQFS_STATUS TQFSCompressChunks(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity,
                               ULONG chunkSize, PULONG outLength, PTQFS_MATCH_TABLE table) {
  ULONG only = 256;
  return CompressChunks(source, n, destination, capacity, chunkSize, outLength, table, false, &only);
}

ULONG TQFSCompress(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity) {
  if (TQFSChunksSurelyStored(source, n, TQFS_CHUNK_SIZE)) {
    // Every chunk is stored: the block fits as that or not at all.
    const ULONG chunks = (n + TQFS_CHUNK_SIZE - 1) / TQFS_CHUNK_SIZE;
    if ((ULONGLONG)n + 2 * chunks > capacity) return 0;
    ULONG written = 0;
    for (ULONG s = 0; s < n; s += TQFS_CHUNK_SIZE)
      written += StoreChunk(destination + written, source + s, n - s < TQFS_CHUNK_SIZE ? n - s : TQFS_CHUNK_SIZE);
    return written;
  }
  // A block that begins as a one-value block is scanned and written faster than memory streams
  // its first chunk in unasked, or gives the lines its output goes to (stores wait for them): both
  // are asked for at once. The chunks after it are asked for while the one before is scanned or
  // encoded. Other blocks spend long enough on each chunk; asking for more there measured slower.
  if (BeginsAsOneValue(source, n)) {
    FetchAhead(source, kFirstLook, n < TQFS_CHUNK_SIZE ? n : TQFS_CHUNK_SIZE);
    FetchAhead(destination, 0, capacity < kFirstOutputAsked ? capacity : kFirstOutputAsked);
  }
  // After a block of one byte value only that value's bucket needs the reset: a zero block then
  // touches one line of the table instead of all 256.
  if (g_matchTableUsed < 256) {
    ResetBucket(g_matchTable.bucket[g_matchTableUsed]);
    g_matchTable.end = 0;
  } else {
    TQFSResetMatchTable(&g_matchTable);
  }
  ULONG length = 0;
  const TQFS_STATUS status = CompressChunks(source, n, destination, capacity, TQFS_CHUNK_SIZE,
                                            &length, &g_matchTable, true, &g_matchTableUsed);
  return TQFS_FAILED(status) ? 0 : length;
}

TQFS_STATUS TQFSCompressBlock(PTQFS_RING ring, ULONG n, PULONG outLength, PTQFS_RING outputScratch,
                              PTQFS_RING inputScratch) {
  if (ring == nullptr || outputScratch == nullptr || inputScratch == nullptr)
    return TQFS_STATUS_NO_PARAMETER;
  if (ring->ulUsed < n) return TQFS_STATUS_NOT_COMPRESSED;
  if (outLength != nullptr) *outLength = n;
  outputScratch->ulUsed = outputScratch->ulReadPos = outputScratch->ulWritePos = 0;
  inputScratch->ulUsed = inputScratch->ulReadPos = inputScratch->ulWritePos = 0;
  // Scratch rings come with 64 KiB; a smaller one grows rather than being overrun.
  if (TQFS_FAILED(TQFSRingReserve(outputScratch, n)) ||
      TQFS_FAILED(TQFSRingReserve(inputScratch, n)))
    return TQFS_STATUS_NOT_COMPRESSED;

  // A block that lies in one piece of the ring is compressed where it is; a raw one then stays
  // untouched instead of being copied out and back.
  const bool inPlace = ring->pData != nullptr && ring->ulReadPos <= ring->ulCapacity - n;
  const UCHAR* source = inPlace ? ring->pData + ring->ulReadPos : inputScratch->pData;
  if (!inPlace) TQFSRingTake(ring, inputScratch->pData, n, nullptr);
  const ULONG length = TQFSCompress(source, n, outputScratch->pData, n);
  outputScratch->ulUsed = length;
  if (length > 0) {
    if (inPlace) TQFSRingTake(ring, nullptr, n, nullptr);
    TQFSRingPutBack(ring, outputScratch->pData, length);
    if (outLength != nullptr) *outLength = length;
    return TQFS_STATUS_OK;
  }
  if (!inPlace) TQFSRingPutBack(ring, inputScratch->pData, n);
  return TQFS_STATUS_NOT_COMPRESSED;
}
