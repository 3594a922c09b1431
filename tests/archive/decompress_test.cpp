// The checked decoder: what it rejects, and that damaged input never takes it outside its buffers.
#include <gtest/gtest.h>

#include "tests/archive/corpus.h"
#include "tests/archive/reference_decoder.h"

using namespace archive_test;

namespace {

Bytes Hdr(uint32_t header) { return {(uint8_t)header, (uint8_t)(header >> 8)}; }

Bytes StoredChunk(const Bytes& data) { return Cat({Hdr((uint32_t)data.size() + 2), data}); }

// The compressor's form of a block, or empty when it stays raw.
Bytes Compressed(const Bytes& block) {
  Bytes out(block.size());
  out.resize(TQFSCompress(block.data(), (ULONG)block.size(), out.data(), (ULONG)out.size()));
  return out;
}

struct DecodeCase {
  const char* what;
  Bytes block;
  ULONG decoded;  // 0 = rejected
};

TEST(TqfsDecompress, AcceptsAndRejects) {
  const Bytes full = StoredChunk(Bytes(4096, 'x'));
  const Bytes abc = {0x08, 0x80, 0x08, 0x61, 0x62, 0x63, 0x2F, 0x00};
  const DecodeCase cases[] = {
      {"abc seven times", abc, 21},
      {"stored chunk", StoredChunk({1, 2, 3}), 3},
      {"empty stored chunk, the last", Hdr(2), 0 /* produces nothing at all */},
      {"a full chunk and a short last one", Cat({full, StoredChunk({9})}), 4097},
      {"a full compressed group ends with a zero flag byte",
       {0x11, 0x80, 0xF8, 'a', 'b', 'c', 0x2F, 0x00, 0x1F, 0x01, 0x1F, 0x01, 0x1F, 0x01, 0x1F, 0x01, 0x00},
       93},
      {"flag byte only", {0x03, 0x80, 0x00}, 0},
      {"empty block", {}, 0},
      {"one byte", {0x03}, 0},
      {"header 0x0000", Cat({Hdr(0x0000), {1, 2}}), 0},
      {"stored length 1", Cat({Hdr(0x0001), {1, 2}}), 0},
      {"header 0x8000", Cat({Hdr(0x8000), {0, 1}}), 0},
      {"compressed length 2", Cat({Hdr(0x8002), {0, 1}}), 0},
      {"chunk past the block", {0x05, 0x80, 0x00, 0x61}, 0},
      {"stored chunk past the block", {0x06, 0x00, 1, 2, 3}, 0},
      {"first item a token", {0x05, 0x80, 0x01, 0x00, 0x00}, 0},
      {"token cut by the chunk's end", {0x05, 0x80, 0x02, 0x61, 0x01}, 0},
      {"distance before the chunk's output", {0x06, 0x80, 0x02, 0x61, 0x10, 0x00}, 0},
      {"distance into an earlier chunk", Cat({full, {0x06, 0x80, 0x02, 0x61, 0x20, 0x00}}), 0},
      {"short chunk before another", Cat({StoredChunk({1, 2, 3}), StoredChunk({4})}), 0},
      {"short compressed chunk before another", Cat({abc, StoredChunk({4})}), 0},
      {"trailing byte", Cat({abc, {0x00}}), 0},
      {"trailing byte after a stored chunk", Cat({StoredChunk({1}), {0x41}}), 0},
  };
  for (const DecodeCase& c : cases) {
    Bytes out(TQFS_BLOCK_MAX);
    EXPECT_EQ(TQFSDecompress(out.data(), (ULONG)out.size(), c.block.data(), (ULONG)c.block.size()),
              c.decoded)
        << c.what;
    ULONG length = 77;
    const TQFS_STATUS status =
        TQFSDecompressChunks(out.data(), (ULONG)out.size(), c.block.data(), (ULONG)c.block.size(), &length);
    if (c.decoded != 0) {
      EXPECT_EQ(status, 0u) << c.what;
      EXPECT_EQ(length, c.decoded) << c.what;
    } else {
      EXPECT_EQ(status, 0xCBCE001Cu) << c.what;
    }
  }
}

TEST(TqfsDecompress, DestinationLimit) {
  // Seventeen full chunks decode to more than the destination holds: the input left over is damage.
  Bytes block;
  for (int i = 0; i < 16; i++) block = Cat({block, StoredChunk(Bytes(4096, (uint8_t)i))});
  Bytes out(TQFS_BLOCK_MAX + 1, 0xEE);
  EXPECT_EQ(TQFSDecompress(out.data(), TQFS_BLOCK_MAX, block.data(), (ULONG)block.size()), 65536u);
  const Bytes more = Cat({block, StoredChunk({1})});
  EXPECT_EQ(TQFSDecompress(out.data(), TQFS_BLOCK_MAX, more.data(), (ULONG)more.size()), 0u);
  EXPECT_EQ(out[TQFS_BLOCK_MAX], 0xEE);

  // A token cut to the room left in a small destination.
  const Bytes zeros = Compressed(Bytes(4096, 0));
  Bytes small(100, 0xEE);
  EXPECT_EQ(TQFSDecompress(small.data(), 90, zeros.data(), (ULONG)zeros.size()), 90u);
  EXPECT_EQ(Bytes(small.begin(), small.begin() + 90), Bytes(90, 0));
  EXPECT_EQ(small[90], 0xEE);
}

TEST(TqfsDecompressBlock, CorruptBlockStaysInTheRing) {
  ScopedRing work1(TQFS_BLOCK_MAX), work2(TQFS_BLOCK_MAX), ring;
  const Bytes before = {7, 7, 7};
  const Bytes bad = {0x05, 0x80, 0x01, 0x00, 0x00};
  ASSERT_EQ(TQFSRingAppend(ring.get(), before.data(), 3), 0u);
  ASSERT_EQ(TQFSRingAppend(ring.get(), bad.data(), 5), 0u);
  ULONG length = 0;
  EXPECT_EQ(TQFSDecompressBlock(ring.get(), 5, &length, work2.get(), work1.get()), 0xCBCE001Cu);
  EXPECT_EQ(RingBytes(ring.ring), Cat({before, bad}));
  EXPECT_EQ(TQFSDecompressBlock(ring.get(), 9, &length, work2.get(), work1.get()), 0xCBCE001Cu)
      << "the ring holds fewer bytes than the block";
  EXPECT_EQ(RingBytes(ring.ring), Cat({before, bad}));
}

// Whole and damaged blocks of every kind, at chunk and destination ends: the fast decoder decodes
// and refuses what the plain rules do, byte for byte, and writes nothing past the destination.
TEST(TqfsDecompress, SameResultAsThePlainRules) {
  std::mt19937 gen(31);
  // The corpus' kinds at chunk ends and beyond, and runs that repeat every 1 to 24 bytes with a
  // changed byte now and then: tokens of every short distance, where the fast copies write patterns
  // or read back bytes the same copy has just written (up to a distance of 23).
  std::vector<std::pair<std::string, Bytes>> sources;
  for (const Kind kind : {Kind::Zeros, Kind::Text, Kind::Pattern, Kind::Random, Kind::Mixed})
    for (const size_t n : {1, 3, 19, 4095, 4096, 4097, 8191, 12289, 40000, 65536})
      sources.push_back({std::string(KindName(kind)) + " " + std::to_string(n), MakeBlock(kind, n, gen())});
  for (size_t period = 1; period <= 24; period++) {
    Bytes periodic(9000 + period * 77);
    for (size_t i = 0; i < periodic.size(); i++) periodic[i] = gen() % 97 == 0 ? (uint8_t)gen() : (uint8_t)(i % period * 37);
    sources.push_back({"period " + std::to_string(period), periodic});
  }
  int compared = 0, refused = 0;
  for (const auto& [what, source] : sources) {
    Bytes good = Compressed(source);
    if (good.empty()) good = StoredChunk(Bytes(source.begin(), source.begin() + std::min<size_t>(source.size(), 4096)));
    // The block whole, then with flipped bits, then with a run of random bytes.
    for (int variant = 0; variant < 24; variant++) {
      Bytes block = good;
      if (variant % 3 == 1) {
        for (int k = 0; k < 1 + variant % 4; k++) block[gen() % block.size()] ^= (uint8_t)(1 << (gen() % 8));
      } else if (variant % 3 == 2) {
        const size_t at = gen() % block.size();
        for (size_t k = at; k < std::min(block.size(), at + 1 + gen() % 24); k++) block[k] = (uint8_t)gen();
      }
      const size_t whole = ReferenceDecode(block, TQFS_BLOCK_MAX).size();
      for (const size_t capacity : {(size_t)TQFS_BLOCK_MAX, whole + 1, whole, whole - 1, (size_t)4097, (size_t)4096,
                                    (size_t)177, (size_t)90, (size_t)17, (size_t)1}) {
        if (capacity == 0 || capacity > TQFS_BLOCK_MAX) continue;
        const Bytes expected = ReferenceDecode(block, capacity);
        Bytes out(capacity + 64, 0xEE);
        const ULONG decoded = TQFSDecompress(out.data(), (ULONG)capacity, block.data(), (ULONG)block.size());
        ASSERT_EQ(decoded, expected.size()) << what << ", variant " << variant << ", capacity " << capacity;
        ASSERT_TRUE(Bytes(out.begin(), out.begin() + decoded) == expected)
            << what << ", variant " << variant << ", capacity " << capacity;
        ASSERT_TRUE(Bytes(out.begin() + capacity, out.end()) == Bytes(64, 0xEE)) << "nothing past the destination";
        compared++;
        refused += expected.empty();
      }
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(compared, 5000);
  EXPECT_GT(refused, 1000);
  EXPECT_LT(refused, compared - 1000);
}

// One item of a hand-made chunk: a literal byte, or a token of a distance (1 to 4096) and a
// length (3 to 18).
struct Item {
  uint8_t literal;
  uint32_t distance;  // 0 = a literal
  uint32_t length;
};

// A compressed chunk holding the items, grouped eight to a flag byte.
Bytes ChunkOf(const std::vector<Item>& items) {
  Bytes out = {0, 0};
  size_t flagAt = 0;
  for (size_t i = 0; i < items.size(); i++) {
    if (i % 8 == 0) {
      flagAt = out.size();
      out.push_back(0);
    }
    if (items[i].distance == 0) {
      out.push_back(items[i].literal);
    } else {
      const uint32_t token = (items[i].distance - 1) << 4 | (items[i].length - 3);
      out[flagAt] |= (uint8_t)(1 << (i % 8));
      out.push_back((uint8_t)token);
      out.push_back((uint8_t)(token >> 8));
    }
  }
  out[0] = (uint8_t)out.size();
  out[1] = (uint8_t)(0x80 | out.size() >> 8);
  return out;
}

// The decoded length of a block in a destination of exactly capacity bytes on the heap, so that the
// sanitizer build sees any access outside it or outside the block; 0 when refused.
ULONG DecodeExactly(const Bytes& block, size_t capacity) {
  std::vector<uint8_t> source(block.begin(), block.end());
  std::unique_ptr<uint8_t[]> dest(new uint8_t[capacity]);
  return TQFSDecompress(dest.get(), (ULONG)capacity, source.data(), (ULONG)source.size());
}

// A token reaching exactly one byte before its chunk's output is refused, one reaching its first
// byte is not, wherever the token falls: in a window of seven groups or after it, in a group decoded
// whole or item by item near the chunk's end, in the first chunk or behind a full one.
TEST(TqfsDecompress, DistanceBeforeTheChunkAtEveryPlace) {
  const Bytes full = StoredChunk(Bytes(4096, 'x'));
  int refused = 0;
  const size_t befores[] = {1, 2, 7, 8, 9, 15, 16, 17, 23, 55, 56, 57, 63, 64, 111, 112, 113, 130};
  // Few items behind the token leave it to the item-by-item decoding, many to the windows.
  const size_t afters[] = {0, 5, 12, 40, 130, 400};
  for (const size_t before : befores) {
    for (const size_t after : afters) {
      for (const uint32_t extra : {0u, 1u}) {
        std::vector<Item> items;
        for (size_t i = 0; i < before; i++) items.push_back({(uint8_t)(i * 7), 0, 0});
        items.push_back({0, (uint32_t)before + extra, 3 + (uint32_t)(before % 16)});
        for (size_t i = 0; i < after; i++) items.push_back({(uint8_t)(i * 13), 0, 0});
        const Bytes chunk = ChunkOf(items);
        const std::string what = std::to_string(before) + " literals, then " + std::to_string(after) +
                                 (extra ? ", one byte too far" : ", to the first byte");
        for (const bool behindFull : {false, true}) {
          const Bytes block = behindFull ? Cat({full, chunk}) : chunk;
          const ULONG decoded = DecodeExactly(block, TQFS_BLOCK_MAX);
          EXPECT_EQ(decoded, ReferenceDecode(block, TQFS_BLOCK_MAX).size()) << what;
          if (extra) {
            EXPECT_EQ(decoded, 0u) << what;
            refused++;
          } else {
            EXPECT_EQ(decoded, (behindFull ? 4096 : 0) + before + 3 + before % 16 + after) << what;
          }
        }
      }
    }
  }
  EXPECT_GT(refused, 200);
}

// One chunk with literal runs of every length up to 60 between tokens of every distance class,
// cut at every length and decoded into every room: each window, group and item ending at the
// chunk's end, at the block's end or at the destination's end decodes or refuses what the plain
// rules do.
TEST(TqfsDecompress, EveryChunkEndAndEveryRoom) {
  std::mt19937 gen(5);
  Bytes source;
  for (size_t run = 0; source.size() < 4096; run++) {
    const Bytes noise = RandomBytes(run % 61, gen());
    source.insert(source.end(), noise.begin(), noise.end());
    const size_t period = 1 + run % 20;
    for (size_t i = 0; i < 3 + run % 40; i++) source.push_back((uint8_t)(i % period * 29 + run));
    const Bytes text = MakeBlock(Kind::Text, 30, gen());
    source.insert(source.end(), text.begin(), text.end());
  }
  source.resize(4096);
  const Bytes chunk = Compressed(source);
  ASSERT_FALSE(chunk.empty());
  ASSERT_EQ(chunk.size(), (chunk[0] | (chunk[1] & 0x7F) << 8)) << "one compressed chunk";
  ASSERT_EQ(ReferenceDecode(chunk, 4096), source);

  int refused = 0;
  for (size_t cut = 3; cut <= chunk.size(); cut++) {
    Bytes block(chunk.begin(), chunk.begin() + cut);
    block[0] = (uint8_t)cut;
    block[1] = (uint8_t)(0x80 | cut >> 8);
    const Bytes expected = ReferenceDecode(block, 4096);
    ASSERT_EQ(DecodeExactly(block, 4096), expected.size()) << "cut at " << cut;
    Bytes out(4096 + 64, 0xEE);
    ASSERT_EQ(TQFSDecompress(out.data(), 4096, block.data(), (ULONG)block.size()), expected.size());
    ASSERT_TRUE(Bytes(out.begin(), out.begin() + expected.size()) == expected) << "cut at " << cut;
    refused += expected.empty();
  }
  // A token cut by the chunk's end is refused; a cut between items is not.
  EXPECT_GT(refused, 100);
  EXPECT_LT(refused, (int)chunk.size() - 100);

  // Before another chunk the bytes past a chunk's end may be read, but its items end there: full
  // chunks of every item count (literals, then tokens of distance 1 up to 4096 bytes), so that
  // the chunk's end falls at every place in a window.
  const Bytes next = StoredChunk({1, 2, 3});
  for (size_t literals = 0; literals < 80; literals++) {
    for (const bool lastLiteral : {false, true}) {
      std::vector<Item> items = {{'a', 0, 0}};
      for (size_t i = 0; i < literals; i++) items.push_back({(uint8_t)i, 0, 0});
      size_t left = 4096 - items.size() - lastLiteral;
      while (left > 0) {
        const size_t length = left >= 21 ? 18 : left > 18 ? left - 3 : left;
        items.push_back({0, 1, (uint32_t)length});
        left -= length;
      }
      if (lastLiteral) items.push_back({'z', 0, 0});
      const Bytes block = Cat({ChunkOf(items), next});
      const Bytes expected = ReferenceDecode(block, TQFS_BLOCK_MAX);
      ASSERT_EQ(expected.size(), 4099u);
      Bytes out(TQFS_BLOCK_MAX);
      ASSERT_EQ(TQFSDecompress(out.data(), TQFS_BLOCK_MAX, block.data(), (ULONG)block.size()), 4099u)
          << items.size() << " items";
      ASSERT_TRUE(Bytes(out.begin(), out.begin() + 4099) == expected) << items.size() << " items";
    }
  }

  // Every room, for the chunk above and for one of tokens only (zeros), whose windows write most.
  const Bytes zeros(4096, 0);
  for (const auto& [data, packed] : {std::pair{source, chunk}, std::pair{zeros, Compressed(zeros)}}) {
    for (size_t capacity = 1; capacity <= 4097; capacity++) {
      const size_t n = std::min<size_t>(capacity, 4096);
      ASSERT_EQ(DecodeExactly(packed, capacity), n) << "room " << capacity;
      Bytes out(capacity + 64, 0xEE);
      ASSERT_EQ(TQFSDecompress(out.data(), (ULONG)capacity, packed.data(), (ULONG)packed.size()), n);
      ASSERT_TRUE(Bytes(out.begin(), out.begin() + n) == Bytes(data.begin(), data.begin() + n))
          << "room " << capacity;
      ASSERT_TRUE(Bytes(out.begin() + capacity, out.end()) == Bytes(64, 0xEE))
          << "nothing past the room " << capacity;
    }
  }
}

// A damaged block gives either some block or the corrupt status, and the ring keeps its bytes then.
void FeedDecoder(const Bytes& block, ScopedRing& work1, ScopedRing& work2) {
  // Exactly sized heap buffers, so that the sanitizer sees any access outside them.
  std::vector<uint8_t> source(block.begin(), block.end());
  for (ULONG capacity : {65536u, 4096u, 1u}) {
    std::unique_ptr<uint8_t[]> dest(new uint8_t[capacity]);
    const ULONG n = TQFSDecompress(dest.get(), capacity, source.empty() ? nullptr : source.data(),
                                   (ULONG)source.size());
    ASSERT_LE(n, capacity);
  }
  ScopedRing ring;
  ASSERT_EQ(TQFSRingAppend(ring.get(), block.data(), (ULONG)block.size()), 0u);
  ULONG length = 0;
  const TQFS_STATUS status =
      TQFSDecompressBlock(ring.get(), (ULONG)block.size(), &length, work2.get(), work1.get());
  ASSERT_TRUE(status == 0 || status == 0xCBCE001Cu) << std::hex << status;
  if (status == 0) {
    ASSERT_EQ(ring->ulUsed, length);
    ASSERT_LE(length, TQFS_BLOCK_MAX);
  } else {
    ASSERT_EQ(RingBytes(ring.ring), block);
  }
}

TEST(TqfsDecompressFuzz, RandomBlocks) {
  ScopedRing work1(TQFS_BLOCK_MAX), work2(TQFS_BLOCK_MAX);
  std::mt19937 gen(2024);
  for (int i = 0; i < 3000; i++) {
    Bytes block = RandomBytes(gen() % (i < 2000 ? 64 : 70000), gen());
    // Plausible chunk headers make the decoder go deeper than pure noise would.
    if (block.size() >= 2 && gen() % 2) {
      const uint32_t len = 3 + gen() % std::min<size_t>(block.size(), 4200);
      block[0] = (uint8_t)len;
      block[1] = (uint8_t)(0x80 | (len >> 8));
    }
    FeedDecoder(block, work1, work2);
  }
}

TEST(TqfsDecompressFuzz, MutatedBlocks) {
  ScopedRing work1(TQFS_BLOCK_MAX), work2(TQFS_BLOCK_MAX);
  std::mt19937 gen(77);
  const Kind kinds[] = {Kind::Zeros, Kind::Text, Kind::Pattern, Kind::Mixed};
  int compressedSeen = 0;
  for (int base = 0; base < 40; base++) {
    const size_t n = base < 20 ? 1 + gen() % 9000 : 40000 + gen() % 25537;
    const Bytes good = Compressed(MakeBlock(kinds[base % 4], n, gen()));
    if (good.empty()) continue;
    compressedSeen++;
    for (int m = 0; m < 60; m++) {
      Bytes bad = good;
      switch (m % 5) {
        case 0:  // flip bits
          for (int k = 0; k < 1 + (int)(gen() % 4); k++) bad[gen() % bad.size()] ^= (uint8_t)(1 << (gen() % 8));
          break;
        case 1:  // cut the end
          bad.resize(gen() % bad.size());
          break;
        case 2:  // overwrite a run with random bytes
        {
          const size_t at = gen() % bad.size();
          for (size_t k = at; k < std::min(bad.size(), at + 1 + gen() % 40); k++) bad[k] = (uint8_t)gen();
          break;
        }
        case 3:  // append bytes
          for (int k = 0; k < 1 + (int)(gen() % 5); k++) bad.push_back((uint8_t)gen());
          break;
        default:  // damage a chunk header
          bad[1] ^= (uint8_t)(gen() % 256);
          break;
      }
      FeedDecoder(bad, work1, work2);
    }
  }
  EXPECT_GT(compressedSeen, 30);
}

}  // namespace
