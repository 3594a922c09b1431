// The quick look that stores a block without asking the match table: it may only say "every chunk
// is stored" when the plain rules store every chunk. The blocks here are random bytes with copies
// sown in so that the plain rules just do or just do not compress a chunk, with the copies placed
// so that each is seen at only one position of the look, at each parity of offset and distance.
#include <gtest/gtest.h>

#include <algorithm>

#include "native/archive/tqfs_compress_probe.h"
#include "tests/archive/corpus.h"
#include "tests/archive/reference_compressor.h"

using namespace archive_test;

namespace {

// Where copies go into a chunk of random bytes: count copies of length bytes, one every step bytes
// from offset first on, each taken from distance bytes back.
struct Copies {
  size_t length;
  size_t step;
  size_t distance;
  size_t first;
};

// A chunk of k random bytes with the copies; the byte after each copy differs from the one after
// its source, so that the match is exactly length bytes long.
Bytes ChunkWithCopies(size_t k, const Copies& c, size_t count, uint32_t seed) {
  Bytes out = RandomBytes(k, seed);
  for (size_t t = 0, p = c.first; t < count && p + c.length < k; t++, p += c.step) {
    // From 1 back the copy is a run; each of its own byte value, so that runs do not find each other.
    if (c.distance == 1) out[p - 1] = (uint8_t)t;
    for (size_t i = 0; i < c.length; i++) out[p + i] = out[p - c.distance + i];
    if (out[p + c.length] == out[p - c.distance + c.length]) out[p + c.length] ^= 0x55;
  }
  return out;
}

// Which chunks the plain rules compress when every chunk has room.
std::vector<bool> CompressedChunks(const Bytes& block) {
  ReferenceCompressor reference;
  const Bytes packed = reference.Compress(block, block.size() + 2 * ((block.size() + 4095) / 4096));
  std::vector<bool> compressed;
  for (size_t o = 0; o + 2 <= packed.size();) {
    const unsigned header = packed[o] | packed[o + 1] << 8;
    compressed.push_back((header & 0x8000) != 0);
    o += header & 0x7FFF;
  }
  return compressed;
}

// The block as the engine compresses it into capacity bytes: empty when it does not fit.
Bytes EngineBytes(const Bytes& block, size_t capacity) {
  Bytes out(capacity + 16);
  const ULONG length = TQFSCompress(block.data(), (ULONG)block.size(), out.data(), (ULONG)capacity);
  out.resize(length);
  return out;
}

// The block is looked at where it ends one byte short of an 8-byte unit of its buffer's end: the
// address checker of the sanitizer build then sees any read of up to 8 bytes that goes past it.
bool SurelyStored(const Bytes& block) {
  const size_t front = (15 - block.size() % 8) % 8;
  Bytes buffer(front + block.size());
  std::copy(block.begin(), block.end(), buffer.begin() + front);
  return TQFSChunksSurelyStored(buffer.data() + front, (ULONG)block.size(), 4096) != FALSE;
}

TEST(TqfsCompressProbe, NeverTakesAChunkThatCompressesForStored) {
  // Copies of 4 bytes from an odd or even distance, starting at an even or odd offset: with c of
  // them a chunk of k bytes comes out at 3 + k - 2c + floor((k - 3c) / 8) bytes, so about 217 make
  // a chunk of 4096 bytes compress, 54 one of 1000 and 11 one of 200; copies of 3 bytes need about
  // 411 (the random bytes around them match now and then, and short runs match each other, which
  // moves where exactly). Each copy is seen at one position only, so these chunks compress with as
  // few seen positions as any can; in the short chunks little else is seen, so a bound only one
  // too high already fails there. A run from 1 back at an even offset is seen only right after
  // the position before it.
  const struct {
    size_t k;
    Copies copies;
    size_t about;  // copies from which on the chunk compresses
  } cases[] = {
      {4096, {4, 10, 5, 20}, 217}, {4096, {4, 10, 5, 21}, 217}, {4096, {4, 10, 6, 20}, 217},
      {4096, {4, 10, 6, 21}, 217}, {4096, {3, 8, 5, 16}, 411},  {4096, {3, 8, 4, 17}, 411},
      {1000, {4, 10, 5, 20}, 54},  {1000, {4, 10, 6, 21}, 54},  {200, {4, 10, 5, 20}, 11},
      {200, {4, 10, 6, 21}, 11},   {4096, {3, 8, 1, 16}, 411},  {4096, {4, 10, 1, 21}, 217},
      {200, {3, 8, 1, 16}, 21},    {1024, {3, 6, 1, 256}, 104},
      // Random first 64 positions and copies after them, so that random chunks take their faster
      // steps there, four positions at a time: in each case every copy is seen at the same offset
      // from a multiple of 4, and each offset 0 to 3 has its cases; the runs from 1 back are each
      // seen only right after the position before it, at offsets 1 and 3.
      {1000, {3, 8, 5, 64}, 101},  {1000, {3, 8, 5, 66}, 101},  {1000, {3, 8, 4, 65}, 101},
      {1000, {3, 8, 4, 67}, 101},  {1000, {4, 10, 5, 64}, 54},  {1000, {4, 10, 6, 65}, 54},
      {1000, {3, 8, 1, 64}, 101},  {1000, {3, 8, 1, 66}, 101},
  };
  uint32_t seed = 100;
  for (const auto& c : cases) {
    for (int repeat = 0; repeat < 3; repeat++, seed++) {
      const std::string what = std::to_string(c.k) + " bytes with copies of " + std::to_string(c.copies.length) +
                               " from " + std::to_string(c.copies.distance) + " back at offset " +
                               std::to_string(c.copies.first) + ", seed " + std::to_string(seed);
      // The fewest copies that make the chunk compress: at most a few more than reckoned.
      size_t fewest = c.about / 2;
      while (fewest < c.about + 8 && !CompressedChunks(ChunkWithCopies(c.k, c.copies, fewest, seed))[0]) fewest++;
      ASSERT_LT(fewest, c.about + 8) << what;
      ASSERT_GT(fewest, c.about / 2) << what;
      for (size_t count = fewest - 3; count <= fewest + 3; count++) {
        // The chunk alone, and as the last of three random chunks.
        const Bytes chunk = ChunkWithCopies(c.k, c.copies, count, seed);
        const Bytes behind = Cat({RandomBytes(3 * 4096, seed), chunk});
        for (const Bytes* block : {&chunk, &behind}) {
          const std::vector<bool> compressed = CompressedChunks(*block);
          const bool any = std::find(compressed.begin(), compressed.end(), true) != compressed.end();
          if (any) {
            EXPECT_FALSE(SurelyStored(*block)) << what << ", " << count << " copies, " << block->size() << " bytes";
          }
          ReferenceCompressor reference;
          for (size_t capacity : {block->size(), block->size() + 2 * compressed.size()}) {
            ASSERT_EQ(EngineBytes(*block, capacity), reference.Compress(*block, capacity))
                << what << ", " << count << " copies, capacity " << capacity;
          }
        }
      }
    }
  }
}

TEST(TqfsCompressProbe, SettlesRandomBlocksAcrossManyChunks) {
  // Far more chunks than the look has marks, with a chunk that compresses in between: the marks of
  // long past chunks neither hide its copies nor make random chunks look repeated.
  const Bytes compressible = ChunkWithCopies(4096, {4, 10, 5, 20}, 240, 7);
  ASSERT_TRUE(CompressedChunks(compressible)[0]);
  uint32_t seed = 1;
  for (int round = 0; round < 40; round++) {
    // A last chunk of 129 to 131 bytes ends right where a step over 64 positions reads on.
    for (size_t n : {65536u, 65536u - 4096 + 701u, 4096u, 4097u, 4096u + 129, 4096u + 130, 4096u + 131, 64u, 63u, 3u,
                     2u, 1u}) {
      EXPECT_TRUE(SurelyStored(RandomBytes(n, seed++))) << n << " random bytes, round " << round;
    }
    EXPECT_FALSE(SurelyStored(Cat({RandomBytes(4096 * (round % 4), seed++), compressible}))) << "round " << round;
  }
}

TEST(TqfsCompressProbe, SaysNothingForRunsTextOrNoChunkSize) {
  const Bytes text = MakeBlock(Kind::Text, 65536, 3);
  const struct {
    Bytes block;
    ULONG chunkSize;
  } cases[] = {
      {Bytes(65536, 0), 4096},
      {text, 4096},
      {Cat({RandomBytes(15 * 4096, 5), Bytes(4096, 0)}), 4096},  // only the last chunk repeats
      {RandomBytes(4096, 6), 0},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TQFSChunksSurelyStored(c.block.data(), (ULONG)c.block.size(), c.chunkSize))
        << c.block.size() << " bytes in chunks of " << c.chunkSize;
  }
}

}  // namespace
