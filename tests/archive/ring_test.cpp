// The engine's byte ring: growth, wrap-around, put-back, and the size limits.
#include <gtest/gtest.h>

#include "tests/archive/archive_test_util.h"

using namespace archive_test;

namespace {

// Exercises a power-of-two byte ring through its status-returning calls and checks the positions
// as well as the bytes that come out. Bytes go in by append at the write position or by put-back
// before the read position, and leave by take at the read position. Equal positions mean either
// empty or full, so the count of held bytes has to tell the two apart. Expected contents are
// counting sequences, which show a lost, doubled or misplaced piece as a break in the count.
Bytes Seq(uint8_t from, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(from + i);
  return b;
}

// Empties the ring with a request for exactly the held count. The 99 in taken is a marker that the
// take must overwrite, even with 0 for an empty ring.
Bytes TakeAll(TQFS_RING* ring) {
  Bytes out(ring->ulUsed);
  ULONG taken = 99;
  EXPECT_EQ(TQFSRingTake(ring, out.data(), (ULONG)out.size(), &taken), 0u);
  EXPECT_EQ(taken, out.size());
  return out;
}

// The sizes 1, 2 and 8 fill their capacity exactly, so the write position returns to 0, while 3,
// 5, 9 and 4097 are rounded up and leave room behind the data.
TEST(TqfsRing, FirstAppendGetsTheSmallestPowerOfTwo) {
  const struct {
    ULONG n;
    ULONG capacity;
  } cases[] = {{1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}, {4097, 8192}};
  for (const auto& c : cases) {
    // A new ring for each case, because capacity left from an earlier append would hide the first
    // allocation's size.
    ScopedRing r;
    ASSERT_EQ(TQFSRingAppend(r.get(), nullptr, c.n), 0u);
    EXPECT_EQ(r->ulCapacity, c.capacity) << c.n;
    EXPECT_EQ(r->ulUsed, c.n);
    EXPECT_EQ(r->ulWritePos, c.n == c.capacity ? 0u : c.n) << "a position that reaches the end is 0";
    EXPECT_EQ(RingBytes(r.ring), Bytes(c.n, 0)) << "a null source appends zeros";
  }
}

TEST(TqfsRing, GrowingAWrappedRingMovesTheFrontPieceToTheNewEnd) {
  ScopedRing r;
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 8).data(), 8), 0u);
  ASSERT_EQ(TQFSRingTake(r.get(), nullptr, 5, nullptr), 0u);
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(8, 3).data(), 3), 0u);  // wraps to offsets 0..2
  ASSERT_EQ(r->ulCapacity, 8u);
  ASSERT_EQ(r->ulReadPos, 5u);
  ASSERT_EQ(r->ulWritePos, 3u);
  ASSERT_EQ(r->ulUsed, 6u);

  // 6 held plus 4 wanted is 10, which passes 8 and doubles the ring to 16. The piece at 5..7 moves
  // up by the added 8 to 13..15, and the piece at 0..2 stays, so the write position remains 3.
  ASSERT_EQ(TQFSRingReserve(r.get(), 4), 0u);
  EXPECT_EQ(r->ulCapacity, 16u);
  EXPECT_EQ(r->ulReadPos, 13u);
  EXPECT_EQ(r->ulWritePos, 3u);
  EXPECT_EQ(Bytes(r->pData + 13, r->pData + 16), Seq(5, 3));
  EXPECT_EQ(Bytes(r->pData, r->pData + 3), Seq(8, 3));

  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(11, 4).data(), 4), 0u);
  EXPECT_EQ(TakeAll(r.get()), Seq(5, 10));
}

// With read and write both 0 and 4 bytes held, growth to 8 has nothing to move: the data stays at
// 0..3 and the new byte goes to offset 4. Continuing at the old write position 0 would overwrite
// the oldest byte.
TEST(TqfsRing, FullRingFromOffsetZeroGoesOnAfterItsData) {
  ScopedRing r;
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 4).data(), 4), 0u);
  ASSERT_EQ(r->ulWritePos, 0u);
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(4, 1).data(), 1), 0u);
  EXPECT_EQ(r->ulCapacity, 8u);
  EXPECT_EQ(r->ulReadPos, 0u);
  EXPECT_EQ(r->ulWritePos, 5u);
  EXPECT_EQ(TakeAll(r.get()), Seq(0, 5));
}

TEST(TqfsRing, FullWrappedRingGrows) {
  ScopedRing r;
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 8).data(), 8), 0u);
  ASSERT_EQ(TQFSRingTake(r.get(), nullptr, 3, nullptr), 0u);
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(8, 3).data(), 3), 0u);  // full, read = write = 3
  ASSERT_EQ(r->ulReadPos, r->ulWritePos);
  // 8 held plus 2 needs 16. The older bytes at 3..7 move to 11..15, and the new ones follow the
  // write position 3, into the space the move opened.
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(11, 2).data(), 2), 0u);
  EXPECT_EQ(r->ulCapacity, 16u);
  EXPECT_EQ(r->ulReadPos, 11u);
  EXPECT_EQ(TakeAll(r.get()), Seq(3, 10));
}

TEST(TqfsRing, TakeIsBoundedByWhatIsHeldAndWraps) {
  ScopedRing r;
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 8).data(), 8), 0u);
  ASSERT_EQ(TQFSRingTake(r.get(), nullptr, 6, nullptr), 0u);
  // The 6 held bytes now lie at 6..7 and 0..3, so the take below joins two pieces and ends at (6 +
  // 6) mod 8 = 4.
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(8, 4).data(), 4), 0u);
  Bytes out(10, 0xEE);
  ULONG taken = 0;
  ASSERT_EQ(TQFSRingTake(r.get(), out.data(), 10, &taken), 0u);
  EXPECT_EQ(taken, 6u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), Seq(6, 6));
  EXPECT_EQ(out[6], 0xEE) << "nothing written past what was taken";
  EXPECT_EQ(r->ulReadPos, 4u);
  // Taking from an empty ring succeeds with a count of 0, so a caller has to look at the count and
  // not only at the status.
  ASSERT_EQ(TQFSRingTake(r.get(), out.data(), 1, &taken), 0u);
  EXPECT_EQ(taken, 0u);
}

TEST(TqfsRing, PutBackFillsBackwardsAcrossTheStart) {
  ScopedRing r(16);
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 8).data(), 8), 0u);
  ASSERT_EQ(TQFSRingTake(r.get(), nullptr, 1, nullptr), 0u);  // read position 1, 7 held
  const Bytes back = {0xA0, 0xA1, 0xA2};
  // 7 held plus 3 fit in 16, so nothing grows. The read position goes from 1 to 1 - 3 = -2, which
  // is 14 modulo 16.
  ASSERT_EQ(TQFSRingPutBack(r.get(), back.data(), 3), 0u);
  ASSERT_EQ(r->ulCapacity, 16u);
  EXPECT_EQ(r->pData[0], 0xA2) << "last byte directly before read position 1";
  EXPECT_EQ(r->pData[14], 0xA0);
  EXPECT_EQ(r->pData[15], 0xA1);
  EXPECT_EQ(r->ulReadPos, 14u);
  EXPECT_EQ(TakeAll(r.get()), Cat({back, Seq(1, 7)}));
}

TEST(TqfsRing, PutBackThatGrowsAWrappedRing) {
  ScopedRing r;
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 8).data(), 8), 0u);
  ASSERT_EQ(TQFSRingTake(r.get(), nullptr, 1, nullptr), 0u);  // full but one, write position 0
  const Bytes back = {0xA0, 0xA1, 0xA2};
  // 7 held plus 3 is 10, so the ring must grow first. A write position of 0 counts as wrapped
  // here: bytes 1..7 move to 9..15 before the put-back.
  ASSERT_EQ(TQFSRingPutBack(r.get(), back.data(), 3), 0u);
  EXPECT_EQ(r->ulCapacity, 16u);
  EXPECT_EQ(r->ulReadPos, 6u) << "moved up to 9 by the growth, then 3 put back";
  EXPECT_EQ(TakeAll(r.get()), Cat({back, Seq(1, 7)}));
}

TEST(TqfsRing, PutBackWithoutGrowthAndWithZeros) {
  ScopedRing r(16);
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 10).data(), 10), 0u);
  ASSERT_EQ(TQFSRingTake(r.get(), nullptr, 2, nullptr), 0u);
  // A null source puts back zeros, as it does for append. Read position 2 less 5 is -3, or 13
  // modulo 16.
  ASSERT_EQ(TQFSRingPutBack(r.get(), nullptr, 5), 0u);
  EXPECT_EQ(r->ulCapacity, 16u);
  EXPECT_EQ(r->ulReadPos, 13u);
  EXPECT_EQ(TakeAll(r.get()), Cat({Bytes(5, 0), Seq(2, 8)}));
}

TEST(TqfsRing, PutBackOnAnEmptyRing) {
  ScopedRing r;
  const Bytes data = Seq(40, 5);
  ASSERT_EQ(TQFSRingPutBack(r.get(), data.data(), 5), 0u);
  EXPECT_EQ(r->ulCapacity, 8u);
  EXPECT_EQ(RingBytes(r.ring), data);
  // 5 held plus 3 fill the 8 bytes, and the append must join on directly after the bytes that were
  // put back.
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(45, 3).data(), 3), 0u);
  EXPECT_EQ(TakeAll(r.get()), Seq(40, 8));
}

TEST(TqfsRing, LongMixedUseKeepsOrder) {
  // Appends, takes and put-backs of varied sizes against a plain model of the same queue.
  ScopedRing r;
  // The front of the model is the next byte to be taken: appends insert at its end, put-backs at
  // its beginning.
  std::vector<uint8_t> model;
  // The fixed seed makes each run repeat the same steps, so a failure can be reproduced.
  std::mt19937 gen(7);
  uint8_t next = 0;
  for (int step = 0; step < 3000; step++) {
    // 0 to 299 bytes, so empty calls occur too, as do takes of more than the ring holds.
    const ULONG n = gen() % 300;
    switch (gen() % 3) {
      case 0: {
        Bytes add(n);
        for (auto& b : add) b = next++;
        ASSERT_EQ(TQFSRingAppend(r.get(), add.data(), n), 0u);
        model.insert(model.end(), add.begin(), add.end());
        break;
      }
      case 1: {
        Bytes out(n);
        ULONG taken = 0;
        ASSERT_EQ(TQFSRingTake(r.get(), out.data(), n, &taken), 0u);
        ASSERT_EQ(taken, std::min<size_t>(n, model.size()));
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + taken, model.begin()));
        model.erase(model.begin(), model.begin() + taken);
        break;
      }
      default: {
        Bytes front(n);
        for (auto& b : front) b = next++;
        ASSERT_EQ(TQFSRingPutBack(r.get(), front.data(), n), 0u);
        model.insert(model.begin(), front.begin(), front.end());
        break;
      }
    }
    ASSERT_EQ(r->ulUsed, model.size());
  }
  EXPECT_EQ(RingBytes(r.ring), model);
}

TEST(TqfsRing, MissingRing) {
  ULONG taken = 5;
  EXPECT_EQ(TQFSRingReserve(nullptr, 1), 0xCBCE0008u);
  EXPECT_EQ(TQFSRingAppend(nullptr, nullptr, 1), 0xCBCE0008u);
  // The count is set to 0 even when the call fails, so a caller that ignores the status sees no
  // bytes.
  EXPECT_EQ(TQFSRingTake(nullptr, nullptr, 1, &taken), 0xCBCE0008u);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(TQFSRingPutBack(nullptr, nullptr, 1), 0xCBCE0008u);
  TQFSRingFree(nullptr);
}

TEST(TqfsRing, SizesThatWouldWrapOrPassOneGibFailWithTheMemoryStatus) {
  ScopedRing r;
  ASSERT_EQ(TQFSRingAppend(r.get(), Seq(0, 100).data(), 100), 0u);
  const ULONG capacity = r->ulCapacity;
  // With 100 bytes held, the first three sums wrap in 32 bits to 99, 0 and 49, which would look
  // like small sizes. The fourth gives 0x40000001, one byte past 1 GiB, and the last passes the
  // limit without wrapping.
  const ULONG sizes[] = {0xFFFFFFFFu, 0xFFFFFFFFu - 99, 0xFFFFFFFFu - 50, 0x40000000u - 99,
                         0x80000000u};
  for (ULONG n : sizes) {
    TQFSSetLastStatus(0);
    EXPECT_EQ(TQFSRingReserve(r.get(), n), 0xCBCE0002u) << n;
    EXPECT_EQ(TQFSRingAppend(r.get(), nullptr, n), 0xCBCE0002u) << n;
    EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0002u) << "a failed append is the last status";
    EXPECT_EQ(TQFSRingPutBack(r.get(), nullptr, n), 0xCBCE0002u) << n;
    EXPECT_EQ(r->ulCapacity, capacity);
    EXPECT_EQ(r->ulUsed, 100u);
  }
  EXPECT_EQ(RingBytes(r.ring), Seq(0, 100)) << "the ring is as it was";
  TQFSSetLastStatus(0);
}

TEST(TqfsRing, FreeZeroesTheRing) {
  // A zeroed structure is a valid empty ring, so it can be appended to without any set-up call.
  TQFS_RING r{};
  ASSERT_EQ(TQFSRingAppend(&r, nullptr, 3), 0u);
  TQFSRingFree(&r);
  EXPECT_EQ(r.ulCapacity, 0u);
  EXPECT_EQ(r.ulUsed, 0u);
  EXPECT_EQ(r.pData, nullptr);
  EXPECT_EQ(r.ulReadPos, 0u);
  EXPECT_EQ(r.ulWritePos, 0u);
  TQFSRingFree(&r);  // a zeroed ring frees nothing
}

}  // namespace
