// The block compressor: its exact output, the raw fallback, and round trips on rings.
#include <gtest/gtest.h>

#include "tests/archive/corpus.h"
#include "tests/archive/reference_compressor.h"

using namespace archive_test;

namespace {

// Pins the compressor at four levels: the match search, single chunks, flat blocks and blocks
// inside rings. Flat tests go through Compress and Decompress, which size the vector to the
// returned length, so an empty result means that the block stays raw or was refused. Tests that
// call the chunk or match functions directly own a match table and reset it first, because earlier
// positions change which matches are found. Fixed byte vectors cover the small cases, and
// ReferenceCompressor gives the expected bytes for generated blocks, which are then decoded back.
Bytes Compress(const Bytes& in, ULONG capacity) {
  Bytes out(capacity + 1, 0xEE);
  const ULONG length = TQFSCompress(in.data(), (ULONG)in.size(), out.data(), capacity);
  EXPECT_EQ(out[capacity], 0xEE) << "nothing written past the capacity";
  out.resize(length);
  return out;
}

// A refused block decodes to length 0 and so comes back as an empty vector, which cannot equal the
// non-empty blocks compared here.
Bytes Decompress(const Bytes& in, ULONG capacity = TQFS_BLOCK_MAX) {
  Bytes out(capacity);
  const ULONG length = TQFSDecompress(out.data(), capacity, in.data(), (ULONG)in.size());
  out.resize(length);
  return out;
}

Bytes Repeat(const std::string& unit, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; i++) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// A chunk starts with a little-endian header whose low bits give its whole length, header
// included, and whose top bit marks it compressed. A flag byte precedes up to eight items, lowest
// bit first, with a set bit for a token. A token is (distance - 1) << 4 | (length - 3), low byte
// first: 0x2F 0x00 is 0x002F, so distance 3 and length 18. In the last case later tokens read
// 0x011F, distance 18, because only the position where a token starts enters the table, not the
// bytes it covers.
TEST(TqfsCompress, KnownVectors) {
  const struct {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      // Three literals, then one token of distance 3 and length 18.
      {"abc seven times", Repeat("abc", 7), {0x08, 0x80, 0x08, 0x61, 0x62, 0x63, 0x2F, 0x00}},
      // A literal and a token of distance 1, length 4 (one byte longer than its source).
      {"five a", Repeat("a", 5), {0x06, 0x80, 0x02, 0x61, 0x01, 0x00}},
      // Three literals and five tokens fill one group: a zero flag byte follows and counts.
      {"full last group", Repeat("abc", 31),
       {0x11, 0x80, 0xF8, 'a', 'b', 'c', 0x2F, 0x00, 0x1F, 0x01, 0x1F, 0x01, 0x1F, 0x01, 0x1F, 0x01,
        0x00}},
  };
  for (const auto& c : cases) {
    // The 16 spare bytes let a result longer than its source come out: "five a" gives 6 bytes,
    // which a capacity of 5 would turn into an empty result.
    EXPECT_EQ(Compress(c.in, (ULONG)c.in.size() + 16), c.out) << c.what;
    EXPECT_EQ(Decompress(c.out), c.in) << c.what;
  }
}

TEST(TqfsCompress, ChunkOfZeros) {
  const Bytes out = Compress(Bytes(4096, 0), 4096);
  // One literal leaves 4095 bytes, which take 227 tokens of length 18 and one of length 9. These
  // 229 items need 29 flag bytes, so the chunk is 2 + 29 + 1 + 456 = 488 bytes.
  ASSERT_EQ(out.size(), 488u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes({0xE8, 0x81, 0xFE, 0x00, 0x0F, 0x00, 0x1F, 0x01}));
  EXPECT_EQ(Decompress(out), Bytes(4096, 0));
}

TEST(TqfsCompress, BlockOfZerosDoesNotMatchAcrossChunks) {
  const Bytes out = Compress(Bytes(65536, 0), 65536);
  // The later 15 chunks take 496 bytes each: 8 literals, 227 tokens and 2 closing literals, as two
  // bytes are too few for a match. That is 237 items with 30 flag bytes, 2 + 30 + 10 + 454 = 496,
  // and 488 + 15 * 496 = 7928.
  ASSERT_EQ(out.size(), 7928u);
  EXPECT_EQ(out[0] | out[1] << 8, 0x8000 | 488);
  for (size_t chunk = 0; chunk < 15; chunk++) {
    const size_t at = 488 + chunk * 496;
    // Eight literals while the rotation of bucket 0 still holds the previous chunk's position.
    // Then tokens of distance 1 and length 18.
    const Bytes head = {0xF0, 0x81, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x0F, 0x00};
    EXPECT_EQ(Bytes(out.begin() + at, out.begin() + at + head.size()), head) << chunk;
  }
  EXPECT_EQ(Decompress(out), Bytes(65536, 0));
}

// A chunk is stored when its compressed form does not come out shorter than the stored one, which
// is the data behind a two-byte header with the top bit clear. Four 'a' would need 2 + 1 + 1 + 2 =
// 6 bytes compressed, exactly the stored length. The 11-byte case would need 2 + 1 + 8 + 1 + 2 =
// 14 against 13 stored.
TEST(TqfsCompress, StoredChunks) {
  const struct {
    const char* what;
    Bytes in;
  } cases[] = {
      {"one byte", {0x41}},
      {"two bytes", {0x41, 0x41}},
      {"no repeats", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a token that saves nothing", Repeat("a", 4)},
      // Eight literals and a flag byte leave no room for the token within the stored length.
      {"a token past the chunk's limit", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'a', 'b', 'c'}},
  };
  for (const auto& c : cases) {
    Bytes big(c.in.size() + 16);
    ULONG length = 0;
    TQFS_MATCH_TABLE table;
    TQFSResetMatchTable(&table);
    ASSERT_EQ(TQFSCompressChunks(c.in.data(), (ULONG)c.in.size(), big.data(), (ULONG)big.size(),
                                 TQFS_CHUNK_SIZE, &length, &table),
              0u)
        << c.what;
    const ULONG k = (ULONG)c.in.size();
    EXPECT_EQ(Bytes(big.begin(), big.begin() + length),
              Cat({{(uint8_t)(k + 2), 0}, c.in}))
        << c.what;
    // The stored form needs k + 2 bytes and the capacity is k, so the flat call reports 0 instead
    // of a block that grew.
    EXPECT_EQ(Compress(c.in, k).size(), 0u) << c.what << ": longer than its source, stays raw";
    EXPECT_EQ(Decompress(Cat({{(uint8_t)(k + 2), 0}, c.in})), c.in) << c.what;
  }
}

// The stored form of 100 random bytes needs 102 bytes and the output has 101.
TEST(TqfsCompress, ChunkThatFitsNeitherWayFails) {
  TQFS_MATCH_TABLE table;
  const Bytes in = RandomBytes(100, 3);
  Bytes out(101);
  // Starts at a non-zero value so that the check below proves the failing call sets the length to
  // 0.
  ULONG length = 7;
  TQFSResetMatchTable(&table);
  EXPECT_EQ(TQFSCompressChunks(in.data(), 100, out.data(), 101, TQFS_CHUNK_SIZE, &length, &table),
            0xCBCE001Cu);
  EXPECT_EQ(length, 0u);
}

TEST(TqfsCompress, OutputEndCutsATokenAndTheStoredFormDoesNotFitEither) {
  // 40 bytes of 'a' compress to 10 bytes; with a 5-byte end the first token does not fit, and the
  // 42-byte stored form does not fit either.
  const Bytes in = Repeat("a", 40);
  TQFS_MATCH_TABLE table;
  Bytes out(64, 0xEE);
  ULONG length = 0;
  TQFSResetMatchTable(&table);
  // Header, flag byte and first literal take 4 of the 5 bytes, so a two-byte token would end at 6.
  EXPECT_EQ(TQFSCompressChunk(in.data(), 0, 40, out.data(), out.data() + 5, TQFS_CHUNK_SIZE, &length,
                              &table),
            0xCBCE001Cu);
  EXPECT_EQ(out[5], 0xEE);
  // The failed attempt may have left positions in the table, and the exact bytes expected next
  // hold only for a fresh one.
  TQFSResetMatchTable(&table);
  ASSERT_EQ(TQFSCompressChunk(in.data(), 0, 40, out.data(), out.data() + 64, TQFS_CHUNK_SIZE, &length,
                              &table),
            0u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + length),
            Bytes({0x0A, 0x80, 0x0E, 'a', 0x0F, 0x00, 0x1F, 0x01, 0x10, 0x01}));
}

// The first byte selects the bucket and the next two form the key compared in its slots. The
// search stops at the first slot with an equal key, and if that position lies before the chunk
// start the result is a miss, even when a later slot would match. A miss inserts the position at
// the rotating slot, while a hit overwrites the slot it matched.
TEST(TqfsFindMatch, SlotsRotateAndEarlierChunksAreNotMatched) {
  TQFS_MATCH_TABLE table;
  TQFSResetMatchTable(&table);
  Bytes block(8192, 0);
  const Bytes xyz = {'x', 'y', 'z', 'q'};
  std::copy(xyz.begin(), xyz.end(), block.begin() + 10);
  std::copy(xyz.begin(), xyz.end(), block.begin() + 4096);
  std::copy(xyz.begin(), xyz.end(), block.begin() + 5000);
  ULONG c = 0;
  EXPECT_EQ(TQFSFindMatch(block.data(), 0, 4096, 10, &c, &table), 0u) << "first sight is inserted";
  EXPECT_EQ(table.bucket['x'].counter, 1u);
  EXPECT_EQ(TQFSFindMatch(block.data(), 4096, 8192, 4096, &c, &table), 0u)
      << "seen only in an earlier chunk: inserted anew";
  EXPECT_EQ(table.bucket['x'].counter, 2u);
  EXPECT_EQ(table.bucket['x'].position[1], 4096u);
  // Slot 0 still holds offset 10 and hides slot 1 with the same key.
  EXPECT_EQ(TQFSFindMatch(block.data(), 4096, 8192, 5000, &c, &table), 0u);
  EXPECT_EQ(table.bucket['x'].counter, 3u);
  // A match needs three bytes, and offset 4094 has only two before the end at 4096.
  EXPECT_EQ(TQFSFindMatch(block.data(), 0, 4096, 4094, &c, &table), 0u) << "two bytes before the end";
  EXPECT_EQ(table.bucket[0].counter, 0u) << "and nothing inserted";

  // Within one chunk the first equal slot matches and takes the new position.
  TQFSResetMatchTable(&table);
  const Bytes text = Repeat("xyzxyzQ", 3);
  EXPECT_EQ(TQFSFindMatch(text.data(), 0, (ULONG)text.size(), 0, &c, &table), 0u);
  // Offset 3 reads "xyzQ" and offset 0 reads "xyzx", so the match stops after three bytes.
  EXPECT_EQ(TQFSFindMatch(text.data(), 0, (ULONG)text.size(), 3, &c, &table), 3u);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(table.bucket['x'].position[0], 3u);
  // The candidate is now offset 3, not 0, because the previous hit moved the slot forward.
  EXPECT_EQ(TQFSFindMatch(text.data(), 0, (ULONG)text.size(), 7, &c, &table), 3u);
  EXPECT_EQ(c, 3u);
  // Both offsets go on equally, but only 21 - 14 = 7 bytes remain.
  EXPECT_EQ(TQFSFindMatch(text.data(), 0, (ULONG)text.size(), 14, &c, &table), 7u)
      << "stops at the chunk end";
  EXPECT_EQ(c, 7u);
}

// Nine keys that differ in their second byte share the bucket of 'm', so none match and each is
// inserted. The counter runs on to 9 without wrapping, and the ninth position, 24, lands in slot 0
// again.
TEST(TqfsFindMatch, NinthCandidateReplacesTheFirst) {
  TQFS_MATCH_TABLE table;
  TQFSResetMatchTable(&table);
  Bytes block;
  for (int i = 0; i < 9; i++) {
    block.push_back('m');
    block.push_back((uint8_t)('0' + i));
    block.push_back('!');
  }
  ULONG c = 0;
  for (ULONG i = 0; i < 9; i++) EXPECT_EQ(TQFSFindMatch(block.data(), 0, 27, i * 3, &c, &table), 0u);
  EXPECT_EQ(table.bucket['m'].counter, 9u);
  EXPECT_EQ(table.bucket['m'].position[0], 24u);
  EXPECT_EQ(TQFSMatchKey(&table, 'm', 0), '8' * 256 + '!');
  EXPECT_EQ(table.bucket['m'].position[1], 3u);
}

class CompressRoundTrip : public ::testing::TestWithParam<Kind> {};

TEST_P(CompressRoundTrip, ThroughRingsAsTheStreamsUseThem) {
  const Kind kind = GetParam();
  std::vector<size_t> sizes = {3, 17, 100, 1000, 4095, 4096, 4097, 8191, 8192, 12345, 30000,
                               32768, 40961, 65535, 65536};
  for (size_t n = 1; n <= 64; n++) sizes.push_back(n);
  // The scratch rings live across all sizes, so whatever one block leaves in them must not affect
  // the next.
  ScopedRing work1(TQFS_BLOCK_MAX), work2(TQFS_BLOCK_MAX);
  uint32_t seed = 1;
  for (size_t n : sizes) {
    const Bytes block = MakeBlock(kind, n, seed++);
    const Bytes behind = RandomBytes(seed % 50, seed);
    // The backup stream's ring: an offset that makes the block wrap, the block at the front.
    ScopedRing in(131072);
    // Appending and taking 130295 bytes moves the ring's offset to 777 bytes before its end, so
    // longer blocks wrap.
    ASSERT_EQ(TQFSRingAppend(in.get(), nullptr, 131072 - 777), 0u);
    ASSERT_EQ(TQFSRingTake(in.get(), nullptr, 131072 - 777, nullptr), 0u);
    ASSERT_EQ(TQFSRingAppend(in.get(), block.data(), (ULONG)n), 0u);
    ASSERT_EQ(TQFSRingAppend(in.get(), behind.data(), (ULONG)behind.size()), 0u);

    ULONG length = 0;
    const TQFS_STATUS status = TQFSCompressBlock(in.get(), (ULONG)n, &length, work2.get(), work1.get());
    ASSERT_TRUE(status == 0 || status == 0x0BCE0003u) << std::hex << status;
    // The block at the front is replaced by its payload, or kept when raw. In both cases length
    // counts the bytes now standing before the untouched rest.
    ASSERT_EQ(in->ulUsed, length + behind.size());
    Bytes payload(length);
    ASSERT_EQ(TQFSRingTake(in.get(), payload.data(), length, nullptr), 0u);
    EXPECT_EQ(RingBytes(in.ring), behind) << "bytes behind the block stay";
    if (status == 0x0BCE0003u) {
      EXPECT_EQ(payload, block) << KindName(kind) << " " << n;
      continue;
    }
    EXPECT_LE(length, n);
    // The flat call with a capacity of n must give the same bytes as the ring call, wherever the
    // block lay in the ring.
    EXPECT_EQ(Compress(block, (ULONG)n), payload) << "same bytes every time";

    // The restore stream's ring: earlier data, then the payload that was just appended.
    ScopedRing out;
    const Bytes before = RandomBytes(seed % 300, seed + 1);
    ASSERT_EQ(TQFSRingAppend(out.get(), nullptr, 5000), 0u);
    // Leaves 11 bytes of the filler in front, so the payload starts neither at the front of the
    // ring's data nor at its first byte.
    ASSERT_EQ(TQFSRingTake(out.get(), nullptr, 5000 - 11, nullptr), 0u);
    ASSERT_EQ(TQFSRingAppend(out.get(), before.data(), (ULONG)before.size()), 0u);
    ASSERT_EQ(TQFSRingAppend(out.get(), payload.data(), length), 0u);
    ULONG decoded = 0;
    // Unlike compression, which works on the front of the ring, decoding replaces the last length
    // bytes.
    ASSERT_EQ(TQFSDecompressBlock(out.get(), length, &decoded, work2.get(), work1.get()), 0u)
        << KindName(kind) << " " << n;
    EXPECT_EQ(decoded, n);
    // The filler was appended without data, so its 11 bytes are taken out and not compared.
    Bytes skip(11);
    ASSERT_EQ(TQFSRingTake(out.get(), skip.data(), 11, nullptr), 0u);
    EXPECT_EQ(RingBytes(out.ring), Cat({before, block})) << KindName(kind) << " " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CompressRoundTrip,
                         ::testing::Values(Kind::Zeros, Kind::Text, Kind::Pattern, Kind::Random,
                                           Kind::Mixed),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// Blocks with runs and short periods, where the compressor takes its shortcuts.
Bytes RunsAndPeriods(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out;
  while (out.size() < n) {
    const uint32_t kind = gen() % 6;
    const size_t len = 1 + gen() % (kind == 0 ? 3000 : 300);
    if (kind == 0) {
      out.insert(out.end(), len, (uint8_t)(gen() % 3));  // a run of one byte
    } else if (kind <= 3) {
      // A short period: 18, 9, 6 or 2 (UTF-16 text), or any up to 40.
      const size_t periods[] = {18, 9, 6, 2, 1 + gen() % 40};
      const size_t period = periods[gen() % 5];
      Bytes unit = RandomBytes(period, gen());
      for (size_t i = 0; i < len; i++) out.push_back(unit[i % period]);
      // Changing the last byte makes a match that follows the period end one byte early.
      if (gen() % 2) out.back() ^= 1;  // a period that breaks off
    } else if (kind == 4) {
      const Bytes text = TextBytes(len, gen());
      for (uint8_t c : text) {
        out.push_back(c);
        out.push_back(0);
      }
    } else {
      const Bytes r = RandomBytes(len, gen());
      out.insert(out.end(), r.begin(), r.end());
    }
  }
  // The last piece usually overshoots, so the block is cut to exactly n bytes.
  out.resize(n);
  return out;
}

TEST(TqfsCompress, SameBytesAsThePlainRules) {
  ReferenceCompressor reference;
  std::mt19937 gen(5);
  int compressed = 0;
  for (int i = 0; i < 300; i++) {
    const size_t n = i < 100 ? 1 + gen() % 5000 : 1 + gen() % 65536;
    const Kind kinds[] = {Kind::Zeros, Kind::Text, Kind::Pattern, Kind::Random, Kind::Mixed};
    // Odd rounds use runs and periods. Even rounds still reach all five kinds, since i % 5 goes 0,
    // 2, 4, 1, 3 over them.
    const Bytes block = i % 2 ? RunsAndPeriods(n, gen()) : MakeBlock(kinds[i % 5], n, gen());
    const Bytes expected = reference.Compress(block);
    ASSERT_EQ(Compress(block, (ULONG)n), expected) << "block " << i << " of " << n << " bytes";
    if (!expected.empty()) {
      compressed++;
      ASSERT_EQ(Decompress(expected), block) << "block " << i;
    }
  }
  // Guards against a change to the generators that would leave mostly raw blocks, where both sides
  // agree on an empty result and little is tested.
  EXPECT_GT(compressed, 200);
}

// Blocks whose chunk ends, or whose output end, fall at every offset around the point where the
// compressor stops taking whole groups of items at once, so that each way out of that stretch is
// taken: near the chunk end, near the output end, and after a run of repeating tokens.
TEST(TqfsCompress, SameBytesAsThePlainRulesNearChunkAndOutputEnds) {
  ReferenceCompressor reference;
  std::mt19937 gen(11);
  int compressed = 0, checked = 0;
  std::vector<size_t> sizes;
  // The first range ends inside a single chunk, the second leaves a second chunk of 100 to 178
  // bytes, and the third runs across the end of the second chunk.
  for (size_t n = 120; n <= 200; n++) sizes.push_back(n);
  for (size_t n = 4096 + 100; n <= 4096 + 180; n += 3) sizes.push_back(n);
  for (size_t n = 8192 - 20; n <= 8192 + 20; n += 5) sizes.push_back(n);
  for (size_t n : sizes) {
    const Bytes blocks[] = {RunsAndPeriods(n, gen()), MakeBlock(Kind::Text, n, gen()),
                            MakeBlock(Kind::Mixed, n, gen()), MakeBlock(Kind::Pattern, n, gen())};
    for (const Bytes& block : blocks) {
      // Output ends from far too small to the block's own length.
      for (size_t capacity : {n, n - n / 8, n * 3 / 4, n / 2, n / 3, n / 5, (size_t)40}) {
        if (capacity > n) continue;
        const Bytes expected = reference.Compress(block, capacity);
        // The 64 guard bytes catch wide writes that pass the output end, which a single guard byte
        // would only partly show.
        Bytes out(capacity + 64, 0xEE);
        const ULONG length = TQFSCompress(block.data(), (ULONG)n, out.data(), (ULONG)capacity);
        ASSERT_EQ(Bytes(out.begin(), out.begin() + length), expected)
            << "block of " << n << " bytes, capacity " << capacity;
        ASSERT_EQ(Bytes(out.begin() + capacity, out.end()), Bytes(64, 0xEE))
            << "nothing written past the output end: " << n << " " << capacity;
        checked++;
        if (!expected.empty()) {
          compressed++;
          ASSERT_EQ(Decompress(expected), block) << n << " " << capacity;
        }
      }
    }
  }
  EXPECT_GT(compressed, checked / 4) << "the cases must mostly compress to test the item encoding";
}

// Sixteen stored chunks would take 16 * 4098 = 65568 bytes, more than the block, so staying raw is
// the expected status here and not an error.
TEST(TqfsCompressBlock, RandomBlockStaysRawAndTheRingUnchanged) {
  ScopedRing work1(TQFS_BLOCK_MAX), work2(TQFS_BLOCK_MAX), in;
  const Bytes block = RandomBytes(65536, 99);
  ASSERT_EQ(TQFSRingAppend(in.get(), block.data(), 65536), 0u);
  const TQFS_RING before = in.ring;
  ULONG length = 0;
  EXPECT_EQ(TQFSCompressBlock(in.get(), 65536, &length, work2.get(), work1.get()), 0x0BCE0003u);
  EXPECT_EQ(length, 65536u);
  EXPECT_EQ(in->ulUsed, before.ulUsed);
  EXPECT_EQ(in->ulCapacity, before.ulCapacity);
  EXPECT_EQ(RingBytes(in.ring), block);
}

// Asking for 101 bytes of a ring that holds 100 gives the raw status and leaves the ring alone,
// while a null ring gives an error status.
TEST(TqfsCompressBlock, RingHoldingLessThanTheBlock) {
  ScopedRing work1(TQFS_BLOCK_MAX), work2(TQFS_BLOCK_MAX), in;
  ASSERT_EQ(TQFSRingAppend(in.get(), nullptr, 100), 0u);
  ULONG length = 5;
  EXPECT_EQ(TQFSCompressBlock(in.get(), 101, &length, work2.get(), work1.get()), 0x0BCE0003u);
  EXPECT_EQ(in->ulUsed, 100u);
  EXPECT_EQ(TQFSCompressBlock(nullptr, 1, &length, work2.get(), work1.get()), 0xCBCE0008u);
}

TEST(TqfsCompressBlock, SmallScratchRingsGrowInsteadOfOverflowing) {
  ScopedRing work1(16), work2(16), in;
  const Bytes block = Bytes(5000, 'z');
  ASSERT_EQ(TQFSRingAppend(in.get(), block.data(), 5000), 0u);
  ULONG length = 0;
  ASSERT_EQ(TQFSCompressBlock(in.get(), 5000, &length, work2.get(), work1.get()), 0u);
  EXPECT_LT(length, 5000u);
  // The block's 5000 bytes do not fit the initial 16, so the call itself must have enlarged this
  // ring.
  EXPECT_GE(work1->ulCapacity, 5000u);
}

}  // namespace
