// The compressor's shortcuts against the plain rules: blocks that the quick look may take for
// stored (random bytes with repeats sown in up to and past where some chunk compresses), long
// runs whose tokens are written a group at a time, chunks of one byte value that are copied
// from the chunk before, and items right after short tokens (whose bytes come from the bytes the
// token was measured on) in buckets just used, each at output ends around every way out.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/archive/corpus.h"
#include "tests/archive/reference_compressor.h"

using namespace archive_test;

namespace {

// Random bytes with repeats copied from a little earlier in the same chunk: pieces of the given
// length, as many as asked per chunk.
Bytes RandomWithRepeats(size_t n, size_t perChunk, size_t pieceLength, uint32_t seed) {
  Bytes out = RandomBytes(n, seed);
  std::mt19937 gen(seed + 1);
  for (size_t s = 0; s < n; s += 4096) {
    const size_t k = std::min<size_t>(4096, n - s);
    if (k < 2 * pieceLength + 2) continue;
    for (size_t i = 0; i < perChunk; i++) {
      const size_t to = s + pieceLength + gen() % (k - 2 * pieceLength);
      const size_t from = s + gen() % (to - s - pieceLength + 1);
      std::copy(out.begin() + from, out.begin() + from + pieceLength, out.begin() + to);
    }
  }
  return out;
}

void ExpectSameAsReference(const Bytes& block, size_t capacity, const std::string& what) {
  ReferenceCompressor reference;
  const Bytes expected = reference.Compress(block, capacity);
  Bytes out(capacity + 64, 0xEE);
  const ULONG length = TQFSCompress(block.data(), (ULONG)block.size(), out.data(), (ULONG)capacity);
  ASSERT_EQ(Bytes(out.begin(), out.begin() + length), expected) << what << ", capacity " << capacity;
  ASSERT_EQ(Bytes(out.begin() + capacity, out.end()), Bytes(64, 0xEE)) << what << ", capacity " << capacity;
}

TEST(TqfsCompressShortcuts, NearlyIncompressibleBlocks) {
  int compressed = 0, raw = 0;
  uint32_t seed = 1;
  // Repeats of 3 to 40 bytes, from none to enough for every chunk to shrink; whole blocks and
  // blocks whose last chunk is short.
  for (size_t n : {65536u, 65536u - 4096 + 700, 4096u, 4097u, 1000u, 40u, 3u, 2u, 1u}) {
    for (size_t pieceLength : {3u, 4u, 18u, 40u}) {
      for (size_t perChunk : {0u, 1u, 5u, 20u, 28u, 30u, 32u, 34u, 36u, 40u, 60u, 100u, 200u, 400u}) {
        const Bytes block = RandomWithRepeats(n, perChunk, pieceLength, seed++);
        const std::string what = std::to_string(n) + " bytes, " + std::to_string(perChunk) + " repeats of " +
                                 std::to_string(pieceLength);
        // Below, at and above the block's length, and room for every chunk stored.
        for (size_t capacity : {n, n - n / 64, n + 2 * ((n + 4095) / 4096), n + 100}) {
          ExpectSameAsReference(block, capacity, what);
        }
        ReferenceCompressor reference;
        (reference.Compress(block).empty() ? raw : compressed)++;
      }
    }
  }
  EXPECT_GT(compressed, 20) << "some of the blocks must shrink";
  EXPECT_GT(raw, 20) << "and some must stay raw";
}

TEST(TqfsCompressShortcuts, LongRunsAtOutputEnds) {
  const struct {
    const char* what;
    Bytes block;
  } cases[] = {
      {"zeros", Bytes(65536, 0)},
      {"one chunk of a byte", Bytes(4096, 0x5A)},
      {"a period of 18", [] {
         Bytes b = RandomBytes(18, 7);
         while (b.size() < 30000) b.push_back(b[b.size() - 18]);
         return b;
       }()},
      {"runs broken off at odd places", [] {
         Bytes b;
         std::mt19937 gen(9);
         while (b.size() < 50000) b.insert(b.end(), 1 + gen() % 700, (uint8_t)(gen() % 2));
         b.resize(50000);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    const size_t n = c.block.size();
    // A 4096-byte chunk of one byte takes 488 bytes: ends inside its first, middle and last groups.
    for (size_t capacity : {n, n / 2, (size_t)488, (size_t)487, (size_t)480, (size_t)300, (size_t)22,
                            (size_t)21, (size_t)20, (size_t)19, (size_t)5})
      ExpectSameAsReference(c.block, std::min(capacity, n), c.what);
  }
}

// Blocks that end in a long copy of random bytes from 300 bytes before: the group loop meets
// tokens of 18 bytes right up to the block's end, and the copy lengths and the literals before
// it put a group's start at every distance from that end. Each block lies in a buffer of its own
// size, so a sanitizer build sees any read past its end.
TEST(TqfsCompressShortcuts, BlocksEndingInLongCopies) {
  uint32_t seed = 100;
  for (size_t before : {400u, 4096u + 400u}) {
    for (size_t phase = 0; phase < 8; phase++) {
      for (size_t copyLength = 270; copyLength <= 310; copyLength++) {
        const size_t n = before + phase;
        Bytes block = RandomBytes(n, seed++);
        block.resize(n + copyLength);
        block.shrink_to_fit();
        for (size_t at = n; at < block.size(); at++) block[at] = block[at - 300];
        ExpectSameAsReference(block, block.size(),
                              std::to_string(n) + " random bytes and a copy of " + std::to_string(copyLength));
      }
    }
  }
}

// Copies of 3 to 10 bytes from a few bytes back among literals of a small alphabet: with so few
// first bytes nearly every item's bucket is one that the item before it, or the token before
// that, has just used or changed. Tokens of every short length are followed by tokens and by
// literals, land on every item of a group, and end right before chunk ends and output ends, and
// with runs (runs of one letter, 20 to 80 bytes, now and then) right before the tokens of 18
// bytes that lead into a run.
Bytes ShortCopies(size_t n, uint32_t letters, bool runs, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out;
  while (out.size() < n) {
    if (runs && gen() % 64 == 0) {
      out.insert(out.end(), 20 + gen() % 61, (uint8_t)('a' + gen() % letters));
    } else if (out.size() >= 16 && gen() % 2 == 0) {
      const size_t length = 3 + gen() % 8;
      const size_t distance = 1 + gen() % 16;
      for (size_t i = 0; i < length; i++) out.push_back(out[out.size() - distance]);
    } else {
      out.push_back((uint8_t)('a' + gen() % letters));
    }
  }
  out.resize(n);
  return out;
}

// What follows the tokens of a compressed block: for each token length, how often the next item
// of the same chunk is a token and how often a literal, and how many tokens end a group.
struct AfterTokens {
  size_t nextToken[19] = {};
  size_t nextLiteral[19] = {};
  size_t endingAGroup = 0;
};

AfterTokens CountAfterTokens(const Bytes& compressed) {
  AfterTokens counts;
  for (size_t at = 0; at + 2 <= compressed.size();) {
    const size_t header = compressed[at] | compressed[at + 1] << 8;
    const size_t end = at + (header & 0x7FFF);
    if ((header & 0x8000) != 0) {
      size_t last = 0;  // length of the token before, 0 after a literal
      for (size_t q = at + 2; q < end;) {
        const uint8_t flags = compressed[q++];
        for (int j = 0; j < 8 && q < end; j++) {
          const bool token = (flags >> j & 1) != 0;
          if (last != 0) (token ? counts.nextToken : counts.nextLiteral)[last]++;
          last = token ? (compressed[q] & 15) + 3 : 0;
          q += token ? 2 : 1;
          if (token && j == 7) counts.endingAGroup++;
        }
      }
    }
    at = end;
  }
  return counts;
}

TEST(TqfsCompressShortcuts, ItemsRightAfterShortTokens) {
  uint32_t seed = 500;
  AfterTokens all;
  for (const bool runs : {false, true}) {
    for (const uint32_t letters : {2u, 3u, 4u, 16u}) {
      // A whole block, a block whose last chunk is short, a single short chunk.
      for (const size_t n : {65536u, 3 * 4096u + 77u, 700u}) {
        const Bytes block = ShortCopies(n, letters, runs, seed++);
        const std::string what = std::to_string(n) + " bytes of " + std::to_string(letters) + " letters" +
                                 (runs ? " with runs" : "");
        // The output ends at the block's length and cuts it off in its first, middle and last chunks.
        for (const size_t capacity : {n, n - 1, n * 3 / 4, n / 2, n / 5, (size_t)200, (size_t)37})
          ExpectSameAsReference(block, std::min(capacity, n), what);
        ReferenceCompressor reference;
        const AfterTokens counts = CountAfterTokens(reference.Compress(block));
        for (size_t length = 3; length <= 18; length++) {
          all.nextToken[length] += counts.nextToken[length];
          all.nextLiteral[length] += counts.nextLiteral[length];
        }
        all.endingAGroup += counts.endingAGroup;
      }
    }
  }
  // The blocks hold what they are meant to.
  for (size_t length = 3; length <= 10; length++) {
    EXPECT_GT(all.nextToken[length], 100u) << "tokens after one of " << length;
    EXPECT_GT(all.nextLiteral[length], 100u) << "literals after a token of " << length;
  }
  EXPECT_GT(all.endingAGroup, 1000u);
}

// A block of whole chunks, each given as one byte value repeated or as text with many of that
// byte ('t'), so that the bucket of a repeated value is also used by other chunks in between.
Bytes ChunksOf(const std::string& kinds, size_t lastChunk = 4096) {
  Bytes out;
  for (size_t i = 0; i < kinds.size(); i++) {
    const size_t k = i + 1 == kinds.size() ? lastChunk : 4096;
    if (kinds[i] == 't') {
      const Bytes text = TextBytes(k, (uint32_t)i + 1);
      for (size_t j = 0; j < k; j++) out.push_back(j % 5 == 0 ? 'a' : text[j]);
    } else {
      out.insert(out.end(), k, (uint8_t)kinds[i]);
    }
  }
  return out;
}

TEST(TqfsCompressShortcuts, ChunksOfOneByteValue) {
  const struct {
    const char* what;
    Bytes block;
  } cases[] = {
      {"sixteen chunks of zeros", ChunksOf(std::string(16, '\0'))},
      {"a short last chunk", ChunksOf(std::string(6, '\0'), 100)},
      {"a short last chunk of three bytes", ChunksOf(std::string(5, 'a'), 3)},
      {"values taking turns", ChunksOf(std::string("aaaabbbbaaaabaabbbbbaaaa"))},
      {"text using the bucket in between", ChunksOf("aaaaataaaaataataaaaa")},
      {"text first", ChunksOf("ttaaaaaaat")},
      {"a chunk ending in the value before a run of it", [] {
         Bytes b = ChunksOf("taaaaa");
         std::fill(b.begin() + 3000, b.begin() + 4096, 'a');
         return b;
       }()},
      {"one changed byte among zeros", [] {
         Bytes b = ChunksOf(std::string(12, '\0'));
         b[7 * 4096 + 1234] = 1;
         b[9 * 4096] = 1;
         b[11 * 4096 - 1] = 1;
         return b;
       }()},
  };
  for (const auto& c : cases) {
    const size_t n = c.block.size();
    // A whole chunk of zeros takes 496 bytes after the first one of 488: ends before, inside and
    // right after later chunks.
    std::vector<size_t> capacities = {n, n + 40, n / 2, 7928, 7927, 7432, 7431, 7433, 2000};
    for (size_t chunks = 2; chunks <= 8; chunks++)
      for (size_t d : {0u, 1u, 2u, 3u, 250u}) capacities.push_back(488 + 496 * (chunks - 1) + 3 - d);
    for (size_t capacity : capacities) ExpectSameAsReference(c.block, std::min(capacity, n), c.what);
  }
}

// A one-value chunk's runs are written up to its end without looking at its bytes again: last
// chunks of every length up to 80 bytes, alone, behind a chunk of the same value and behind text,
// put the end of the runs at every offset from the chunk's end.
TEST(TqfsCompressShortcuts, RunsUpToTheEndOfShortOneValueChunks) {
  for (const char* kinds : {"a", "aa", "ta"}) {
    for (size_t last = 1; last <= 80; last++) {
      const Bytes block = ChunksOf(kinds, last);
      ExpectSameAsReference(block, block.size(), std::string(kinds) + " with a last chunk of " + std::to_string(last));
    }
  }
}

// Blocks given one after another to the engine, whose table a block of one byte value leaves
// reset but for that value's bucket: each block comes out as if the table were new, whatever the
// block before did to it (one value or two, a short last chunk, a changed byte, no room, stored).
TEST(TqfsCompressShortcuts, BlocksAfterBlocksOfOneValue) {
  const Bytes zeros = ChunksOf(std::string(16, '\0'));
  const Bytes zerosButOne = [] {
    Bytes b = ChunksOf(std::string(16, '\0'));
    b[5 * 4096 - 1] = 'a';
    return b;
  }();
  const struct {
    const char* what;
    std::vector<std::pair<Bytes, size_t>> blocks;  // each with its capacity
  } cases[] = {
      {"zeros again", {{zeros, 65536}, {zeros, 65536}, {ChunksOf("\0\0\0", 100), 65536}, {zeros, 65536}}},
      {"text using the bucket of the value before", {{ChunksOf("aaaa"), 16384}, {ChunksOf("tttt"), 16384},
                                                     {ChunksOf("aaaaaaaa"), 32768}, {ChunksOf("atat"), 16384}}},
      {"two values, then the second one", {{ChunksOf("aaaabbbb"), 32768}, {ChunksOf("bbbb"), 16384},
                                           {ChunksOf("bbbbaaaa"), 32768}, {ChunksOf("aaaa"), 16384}}},
      {"a short last chunk of another value", {{Cat({ChunksOf("aaa"), Bytes(10, 'b')}), 16384},
                                               {ChunksOf("bbb"), 16384}, {ChunksOf("tb"), 8192}}},
      {"one changed byte", {{zerosButOne, 65536}, {ChunksOf("t\0"), 8192}, {zeros, 65536}}},
      {"no room for the block", {{zeros, 100}, {zeros, 65536}, {ChunksOf("aaaa"), 488 + 496 * 2 + 2},
                                 {ChunksOf("aaaa"), 16384}, {ChunksOf("tatata"), 24576}}},
      {"a stored block in between", {{zeros, 65536}, {RandomBytes(65536, 5), 65536}, {ChunksOf("t\0t"), 12288},
                                     {ChunksOf("aa"), 8192}, {RandomBytes(4096, 6), 4096}, {ChunksOf("at"), 8192}}},
      {"blocks of a few bytes", {{Bytes(1, 'a'), 1}, {ChunksOf("a", 3), 3}, {Bytes(2, 'a'), 2},
                                 {ChunksOf("aa", 3), 4099}, {ChunksOf("ta"), 8192}}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.blocks.size(); i++) {
      const auto& [block, capacity] = c.blocks[i];
      ExpectSameAsReference(block, capacity, std::string(c.what) + ", block " + std::to_string(i));
    }
  }
}

// The table after a whole block equals the one that encoding chunk by chunk leaves, also with
// chunks so short that the counters go round many times.
TEST(TqfsCompressShortcuts, OneValueChunksLeaveTheTableAsEncodingThem) {
  const Bytes blocks[] = {ChunksOf(std::string(16, '\0')), ChunksOf("aaaaataaaaataataaaaa", 700),
                          ChunksOf("bbbbbbtb")};
  static TQFS_MATCH_TABLE whole, chunkwise;
  for (const ULONG chunkSize : {TQFS_CHUNK_SIZE, 100u, 3u}) {
    for (const Bytes& block : blocks) {
      const ULONG n = (ULONG)block.size();
      TQFSResetMatchTable(&whole);
      TQFSResetMatchTable(&chunkwise);
      const ULONG capacity = n + 2 * (n / chunkSize + 1);  // every chunk fits even stored
      Bytes out(capacity), alone(capacity);
      ULONG length = 0;
      ASSERT_EQ(TQFSCompressChunks(block.data(), n, out.data(), capacity, chunkSize, &length, &whole), 0u);
      ULONG written = 0;
      for (ULONG s = 0; s < n; s += chunkSize) {
        ULONG chunk = 0;
        ASSERT_EQ(TQFSCompressChunk(block.data(), s, n, alone.data() + written, alone.data() + capacity,
                                    chunkSize, &chunk, &chunkwise),
                  0u);
        written += chunk;
      }
      ASSERT_EQ(Bytes(out.begin(), out.begin() + length), Bytes(alone.begin(), alone.begin() + written))
          << "chunks of " << chunkSize;
      for (int b = 0; b < 256; b++) {
        ASSERT_EQ(whole.bucket[b].counter, chunkwise.bucket[b].counter) << "bucket " << b << ", chunks of " << chunkSize;
        for (ULONG j = 0; j < std::min(whole.bucket[b].counter, 8u); j++) {
          EXPECT_EQ(TQFSMatchKey(&whole, b, j), TQFSMatchKey(&chunkwise, b, j)) << "bucket " << b << " slot " << j;
          EXPECT_EQ(whole.bucket[b].position[j], chunkwise.bucket[b].position[j]) << "bucket " << b << " slot " << j;
        }
      }
    }
  }
}

// A chunk that comes out compressed, encoded through the match finder position by position:
// its items first, then each group of eight behind its flag byte (a full last group is followed
// by a flag byte 0).
Bytes ChunkThroughTheFinder(const Bytes& block, ULONG s, ULONG e, TQFS_MATCH_TABLE* table) {
  std::vector<std::pair<bool, uint16_t>> items;  // token or literal, with its value
  for (ULONG p = s; p < e;) {
    ULONG c = 0;
    const ULONG length = TQFSFindMatch(block.data(), s, e, p, &c, table);
    items.push_back(length ? std::make_pair(true, (uint16_t)((p - c - 1) * 16 + (length - 3)))
                           : std::make_pair(false, (uint16_t)block[p]));
    p += length ? length : 1;
  }
  Bytes out = {0, 0};
  for (size_t group = 0; group <= items.size() / 8; group++) {
    const size_t flagAt = out.size();
    out.push_back(0);
    for (size_t i = group * 8; i < std::min(items.size(), group * 8 + 8); i++) {
      out.push_back((uint8_t)items[i].second);
      if (items[i].first) {
        out[flagAt] |= (uint8_t)(1u << (i % 8));
        out.push_back((uint8_t)(items[i].second >> 8));
      }
    }
  }
  out[0] = (uint8_t)out.size();
  out[1] = (uint8_t)((out.size() | 0x8000) >> 8);
  return out;
}

// A table that already holds positions inside the chunk, as one left by a later chunk or by the
// same chunk encoded before without a reset, is asked as the match finder asks it: every slot
// at or after the chunk start counts.
TEST(TqfsCompressShortcuts, TableHoldingPositionsInsideTheChunk) {
  const Bytes text = TextBytes(8192, 21);
  // Room behind the block for the candidates' bytes that such a table points past the chunk to.
  Bytes block = Cat({text, Bytes(32, 0)});
  const struct {
    const char* what;
    ULONG firstStart;  // the chunk encoded first, with the table then kept
  } cases[] = {{"the same chunk again", 0}, {"after the chunk behind it", 4096}};
  static TQFS_MATCH_TABLE fast, plain;
  for (const auto& c : cases) {
    TQFSResetMatchTable(&fast);
    TQFSResetMatchTable(&plain);
    Bytes first(4096 + 3);
    ULONG length = 0;
    ASSERT_EQ(TQFSCompressChunk(block.data(), c.firstStart, 8192, first.data(), first.data() + first.size(),
                                4096, &length, &fast),
              0u);
    ChunkThroughTheFinder(block, c.firstStart, c.firstStart + 4096, &plain);
    Bytes out(4096 + 3);
    ASSERT_EQ(TQFSCompressChunk(block.data(), 0, 8192, out.data(), out.data() + out.size(), 4096, &length, &fast),
              0u);
    const Bytes expected = ChunkThroughTheFinder(block, 0, 4096, &plain);
    ASSERT_LT(expected.size(), 4096u) << c.what << ": comes out compressed";
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), expected) << c.what;
    for (int b = 0; b < 256; b++) {
      ASSERT_EQ(fast.bucket[b].counter, plain.bucket[b].counter) << c.what << ", bucket " << b;
      for (ULONG j = 0; j < std::min(fast.bucket[b].counter, 8u); j++)
        EXPECT_EQ(fast.bucket[b].position[j], plain.bucket[b].position[j]) << c.what << ", bucket " << b;
    }
  }
}

// A long match that begins at every offset shortly before a chunk's end and before the block's
// end: it must stop at the end, however the items near it are encoded. The sequence's bytes never
// occur in the text around it, so its copy is looked up and matched.
TEST(TqfsCompressShortcuts, LongMatchesRunningIntoTheChunkEnd) {
  const size_t n = 8192;
  Bytes piece(30);
  std::mt19937 gen(31);
  for (uint8_t& byte : piece) byte = (uint8_t)(128 + gen() % 128);
  for (size_t before = 1; before <= 48; before++) {
    Bytes block = TextBytes(n, (uint32_t)before);
    std::copy(piece.begin(), piece.end(), block.begin() + 100);
    std::copy(piece.begin(), piece.end(), block.begin() + 4096 + 100);
    for (const size_t end : {(size_t)4096, n}) {
      const size_t at = end - before;
      std::copy(piece.begin(), piece.begin() + (long)std::min(piece.size(), n - at), block.begin() + (long)at);
    }
    ExpectSameAsReference(block, n, "match " + std::to_string(before) + " bytes before the ends");
  }
}

}  // namespace
