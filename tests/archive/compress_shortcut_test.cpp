// The compressor's shortcuts against the plain rules: blocks that the quick look may take for
// stored (random bytes with repeats sown in up to and past where some chunk compresses), and long
// runs whose tokens are written a group at a time, each at output ends around every way out.
#include <gtest/gtest.h>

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

}  // namespace
