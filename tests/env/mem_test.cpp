// Guarded heap: block layout, resizes, and the trap on a failed block check.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// The header ends where the user area begins, so word 0 is the lowest address and word 9 touches
// the user's first byte. The pointer must come from EnvMemAlloc or EnvMemRealloc.
ULONG HeaderWord(PVOID p, ULONG word) {
  ULONG value;
  std::memcpy(&value, (PUCHAR)p - ENV_MEM_HEADER_SIZE + word * 4, 4);
  return value;
}

// The trailer follows the requested size, not the rounded one. For a size such as 63 it is
// unaligned, hence the memcpy.
ULONG TrailerWord(PVOID p, ULONG size, ULONG word) {
  ULONG value;
  std::memcpy(&value, (PUCHAR)p + size + word * 4, 4);
  return value;
}

struct SizeCase {
  ULONG size;
  SIZE_T platformBytes;
};

class EnvMemSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(EnvMemSizes, BlockLayout) {
  const SizeCase c = GetParam();
  PVOID p = EnvMemAlloc(ENV_HEAP_DEFAULT, 0, c.size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ((ULONG_PTR)p % 8, 0u);
  PVOID header = (PUCHAR)p - ENV_MEM_HEADER_SIZE;
  // The platform heap knows the block by its header address; the user pointer is not a block of
  // that heap.
  EXPECT_EQ(RtlSizeHeap(EnvMemDefaultHeap(), 0, header), c.platformBytes);
  // The header stores 32-bit words, so this pointer and the next are compared by their low 32
  // bits.
  EXPECT_EQ(HeaderWord(p, 0), (ULONG)(ULONG_PTR)EnvMemDefaultHeap());
  EXPECT_EQ(HeaderWord(p, 1), (ULONG)(ULONG_PTR)header);
  EXPECT_EQ(HeaderWord(p, 2), c.size);
  for (ULONG w = 3; w <= 6; ++w) EXPECT_EQ(HeaderWord(p, w), 0u) << "word " << w;
  EXPECT_EQ(HeaderWord(p, 7), 0xFEDCBA98u);
  EXPECT_EQ(HeaderWord(p, 8), 0x656E694Du);
  EXPECT_EQ(HeaderWord(p, 9), 0x656E694Eu);
  EXPECT_EQ(TrailerWord(p, c.size, 0), 0x656E694Du);
  EXPECT_EQ(TrailerWord(p, c.size, 1), 0x656E694Eu);
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

// The size is rounded up to 64, then 40 header bytes and 8 trailer bytes are added: 1 gives 64 +
// 48 = 112, 65 gives 128 + 48 = 176, and 1000 gives 1024 + 48 = 1072.
INSTANTIATE_TEST_SUITE_P(Sizes, EnvMemSizes,
                         ::testing::Values(SizeCase{1, 112}, SizeCase{63, 112}, SizeCase{64, 112},
                                           SizeCase{65, 176}, SizeCase{1000, 1072}, SizeCase{4096, 4144}));

TEST(EnvMem, SizesWithoutBlock) {
  // Zero, and sizes whose rounding to 64 would wrap 32 bits.
  for (ULONG size : {0u, 0xFFFFFFC1u, 0xFFFFFFFFu}) {
    EXPECT_EQ(EnvMemAlloc(ENV_HEAP_DEFAULT, 0, size), nullptr) << size;
  }
}

TEST(EnvMem, OtherHeapSelectorsHaveNoBlocks) { EXPECT_EQ(EnvMemAlloc(0, 0, 16), nullptr); }

TEST(EnvMem, ZeroFillFlag) {
  PVOID p = EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, 300);
  ASSERT_NE(p, nullptr);
  std::vector<UCHAR> zero(300, 0);
  EXPECT_EQ(std::memcmp(p, zero.data(), 300), 0);
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

struct ResizeCase {
  ULONG oldSize;
  ULONG newSize;
  ULONG flags;
  bool inPlace;
};

class EnvMemResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(EnvMemResize, KeepsDataAndGuards) {
  const ResizeCase c = GetParam();
  PUCHAR p = (PUCHAR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, c.oldSize);
  ASSERT_NE(p, nullptr);
  // The pattern runs from 0xA0 to 0xAF and never holds 0, so kept bytes cannot be mistaken for
  // zero-filled ones.
  for (ULONG i = 0; i < c.oldSize; ++i) p[i] = (UCHAR)(0xA0 + i % 16);
  PVOID out = nullptr;
  // Success returns the new size and failure returns 0; the block itself comes back through `out`.
  ASSERT_EQ(EnvMemRealloc(ENV_HEAP_DEFAULT, p, c.oldSize, &out, c.newSize, c.flags), c.newSize);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out == p, c.inPlace);
  PUCHAR q = (PUCHAR)out;
  const ULONG kept = c.oldSize < c.newSize ? c.oldSize : c.newSize;
  for (ULONG i = 0; i < kept; ++i) ASSERT_EQ(q[i], (UCHAR)(0xA0 + i % 16)) << "byte " << i;
  if (c.flags & ENV_MEM_ZERO) {
    for (ULONG i = c.oldSize; i < c.newSize; ++i) ASSERT_EQ(q[i], 0) << "byte " << i;
  }
  // The size is taken from the header, so the trailer is found only if the two agree after the
  // resize.
  const ULONG size = HeaderWord(out, 2);
  EXPECT_EQ(TrailerWord(out, size, 0), 0x656E694Du);
  EXPECT_EQ(TrailerWord(out, size, 1), 0x656E694Eu);
  EXPECT_TRUE(EnvMemCheck(out, EnvMemResolveHeap(ENV_HEAP_DEFAULT)));
  EnvMemFree(ENV_HEAP_DEFAULT, out);
}

// A block stays in place only while both sizes round to the same multiple of 64. 16 and 32 both
// round to 64, 64 to 65 goes from 64 to 128, and 200 to 10 goes from 256 to 64, so shrinking can
// move a block too.
INSTANTIATE_TEST_SUITE_P(Resizes, EnvMemResize,
                         ::testing::Values(ResizeCase{16, 32, ENV_MEM_ZERO, true},  // same 64-byte step
                                           ResizeCase{32, 16, 0, true},
                                           ResizeCase{64, 65, 0, false},           // next step: moves
                                           ResizeCase{65, 200, ENV_MEM_ZERO, false},
                                           ResizeCase{200, 10, 0, false}));

TEST(EnvMem, InPlaceResizeMovesTheTrailer) {
  PVOID p = EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 16);
  PVOID out = nullptr;
  ASSERT_EQ(EnvMemRealloc(ENV_HEAP_DEFAULT, p, 16, &out, 40, 0), 40u);
  ASSERT_EQ(out, p);
  EXPECT_EQ(HeaderWord(p, 2), 40u);
  // The old trailer at offsets 16 to 23 is now user data; the guard has to be written again at
  // offset 40.
  EXPECT_EQ(TrailerWord(p, 40, 0), 0x656E694Du);
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

TEST(EnvMem, ResizeFailureKeepsTheOldBlock) {
  PUCHAR p = (PUCHAR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 100);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 100);
  for (ULONG newSize : {0u, 0xFFFFFFF0u}) {
    PVOID out = nullptr;
    EXPECT_EQ(EnvMemRealloc(ENV_HEAP_DEFAULT, p, 100, &out, newSize, 0), 0u) << newSize;
    // On failure `out` receives the old pointer, so a caller that stores it back does not lose its
    // block.
    EXPECT_EQ(out, p);
    EXPECT_EQ(HeaderWord(p, 2), 100u);
    EXPECT_EQ(p[99], 0x5A);
  }
  EXPECT_TRUE(EnvMemCheck(p, EnvMemResolveHeap(ENV_HEAP_DEFAULT)));
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

// The compare returns the number of equal leading bytes, not an order: `a` and `b` first differ at
// index 3, so it gives 3, and a full match gives the length. Min and max are unsigned; as a signed
// value 0xFFFFFFFF would be -1 and the results would swap.
TEST(EnvMem, CompareSwapMinMax) {
  const UCHAR a[] = {1, 2, 3, 4, 5};
  const UCHAR b[] = {1, 2, 3, 9, 5};
  const UCHAR c[] = {7, 2, 3, 4, 5};
  EXPECT_EQ(EnvMemCompare(a, a, 5), 5u);
  EXPECT_EQ(EnvMemCompare(a, b, 5), 3u);
  EXPECT_EQ(EnvMemCompare(a, c, 5), 0u);
  EXPECT_EQ(EnvMemCompare(a, b, 2), 2u);
  ULONG swapped = 0;
  EnvSwap32(&swapped, 0x12345678u);
  EXPECT_EQ(swapped, 0x78563412u);
  EXPECT_EQ(EnvMin(3, 0xFFFFFFFFu), 3u);
  EXPECT_EQ(EnvMax(3, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

// ---- the trap of a failed block check -------------------------------------------

// A failed check leaves its block allocated; keeping the blocks here keeps
// them reachable for the leak checker.
PVOID g_leftAllocated[64];
int g_leftCount = 0;

// When the table is full the block is returned but not recorded. One pass over the trap cases
// takes six entries, so the two tests use twelve of the 64.
PUCHAR Keep(PVOID p) {
  if (g_leftCount < 64) g_leftAllocated[g_leftCount++] = p;
  return (PUCHAR)p;
}

// Where a resize that traps may already have put its new block.
PVOID* KeepSlot() { return g_leftCount < 64 ? &g_leftAllocated[g_leftCount++] : &g_leftAllocated[63]; }

struct TrapCase {
  const char* name;
  void (*body)(void*);
};

// Nothing is kept here, because the first free already gave the block back.
void DoubleFree(void*) {
  PVOID p = EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 24);
  EnvMemFree(ENV_HEAP_DEFAULT, p);
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

void OverrunThenFree(void*) {
  PUCHAR p = Keep(EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 24));
  // The block is rounded to 64 bytes, but the trailer starts at the requested 24, so a single byte
  // too many already damages it.
  p[24] = 0;  // one byte past the user area
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

void OverrunThenResizeInPlace(void*) {
  PUCHAR p = Keep(EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 24));
  p[24] = 0;
  // 24 and 30 share a 64-byte step, so this takes the in-place path; the next case asks for 300
  // and takes the moving one.
  EnvMemRealloc(ENV_HEAP_DEFAULT, p, 24, KeepSlot(), 30, 0);
}

void OverrunThenResizeMoving(void*) {
  PUCHAR p = Keep(EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 24));
  p[24] = 0;
  EnvMemRealloc(ENV_HEAP_DEFAULT, p, 24, KeepSlot(), 300, 0);
}

void HeaderGuardOverwritten(void*) {
  PUCHAR p = Keep(EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 24));
  // The XOR changes the byte whatever it held, so the guard cannot match by chance.
  p[-1] ^= 0xFF;  // an underrun reaches guard 2 of the header
  EnvMemFree(ENV_HEAP_DEFAULT, p);
}

const TrapCase kTrapCases[] = {
    {"DoubleFree", DoubleFree},
    {"OverrunThenFree", OverrunThenFree},
    {"OverrunThenResizeInPlace", OverrunThenResizeInPlace},
    {"OverrunThenResizeMoving", OverrunThenResizeMoving},
    {"HeaderGuardOverwritten", HeaderGuardOverwritten},
};

class EnvMemTrap : public EnvMachineTest {};

TEST_F(EnvMemTrap, GuardedCheckFailureReachesTheGuard) {
  for (const TrapCase& c : kTrapCases) {
    // The failed check raises a breakpoint, and the guarded call turns it into its return value.
    // Both sides are cast so that they compare as unsigned.
    EXPECT_EQ((ULONG)PlatGuardedCall(c.body, nullptr), (ULONG)STATUS_BREAKPOINT) << c.name;
  }
}

TEST_F(EnvMemTrap, UnguardedCheckFailureEndsTheProcess) {
  for (const TrapCase& c : kTrapCases) {
    // Without a guard the same breakpoint ends the process, so each case needs a run of its own.
    const ntsim::NativeResult r = ntsim::RunNativeProcess([&] { c.body(nullptr); });
    EXPECT_EQ(r.exitCode, ntsim::kExitFault) << c.name;
  }
}

TEST_F(EnvMemTrap, SoundBlockPassesTheGuard) {
  auto body = [](void*) {
    PUCHAR p = (PUCHAR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, 24);
    // Fills the user area to its last byte, which shows that the guards start exactly behind it.
    std::memset(p, 0xFF, 24);
    EnvMemFree(ENV_HEAP_DEFAULT, p);
  };
  EXPECT_EQ(PlatGuardedCall(body, nullptr), STATUS_SUCCESS);
}

}  // namespace
