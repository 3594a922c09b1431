// The simulated machine's `alloc` fault rule: the heap calls it makes fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/nt/ntpsapi.h"
#include "platform/nt/ntrtl.h"
#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/ntsim.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"

namespace {

// Makes chosen heap calls fail through a fault rule and checks both the returned pointers and the
// machine's event log. The fixture attaches a machine and creates a heap first; a test then adds
// its rule, so counting concerns the calls in the test body. The last test uses heaps inside
// separate program runs instead of the shared one.
class AllocFaultHeap : public zeltest::AttachedMachineTest {
 protected:
  void SetUp() override {
    AttachedMachineTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // here before the heap is created.
    if (HasFatalFailure()) return;
    heap_ = RtlCreateHeap(HEAP_GROWABLE, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_NE(heap_, nullptr);
  }
  void TearDown() override {
    // The pointer is null when SetUp stopped early. The heap goes before the base class takes the
    // machine down.
    if (heap_ != nullptr) RtlDestroyHeap(heap_);
    AttachedMachineTest::TearDown();
  }
  void SetRule(const std::string& text) { ASSERT_TRUE(zeltest::AddFault(M(), text)); }
  int FailedAllocations() const {
    int count = 0;
    // rfind at position 0 tests for a prefix, and the comparison adds 1 or 0.
    for (const std::string& line : ntsim::EventsOfKind("alloc")) count += line.rfind("alloc fail size=", 0) == 0;
    return count;
  }

  PVOID heap_ = nullptr;
};

TEST_F(AllocFaultHeap, OnlyTheNthAllocationFailsAndIsLogged) {
  SetRule("alloc * nth=2");
  void* first = RtlAllocateHeap(heap_, 0, 32);
  void* second = RtlAllocateHeap(heap_, HEAP_ZERO_MEMORY, 32);
  void* third = RtlAllocateHeap(heap_, 0, 32);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(FailedAllocations(), 1);
  const std::vector<std::string> events = ntsim::EventsOfKind("alloc");
  // Three allocations leave one line, since those that succeed are not logged; 0x20 is the 32
  // bytes requested.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "alloc fail size=0x20");
  RtlFreeHeap(heap_, 0, first);
  RtlFreeHeap(heap_, 0, third);
}

TEST_F(AllocFaultHeap, GrowthCountsAndAFailedGrowthKeepsTheBlock) {
  SetRule("alloc * from=2");
  auto* block = static_cast<unsigned char*>(RtlAllocateHeap(heap_, 0, 16));
  ASSERT_NE(block, nullptr);
  // The pattern reveals whether the contents survive the shrink and the refused growth.
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i);
  // Shrinking needs no memory: it is not counted and never fails (the host may still move it).
  auto* smaller = static_cast<unsigned char*>(RtlReAllocateHeap(heap_, 0, block, 8));
  ASSERT_NE(smaller, nullptr);
  block = smaller;
  EXPECT_EQ(RtlSizeHeap(heap_, 0, block), 8u);
  // The growth is the second counted call: it fails and the block stays as it was.
  EXPECT_EQ(RtlReAllocateHeap(heap_, 0, block, 4096), nullptr);
  EXPECT_EQ(RtlSizeHeap(heap_, 0, block), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], i);
  // With from=2 the rule stays in force, so this third counted call fails too and the total
  // becomes 2.
  EXPECT_EQ(RtlAllocateHeap(heap_, 0, 1), nullptr);
  EXPECT_EQ(FailedAllocations(), 2);
  // The failed growth did not release the block, so it is still ours to free.
  RtlFreeHeap(heap_, 0, block);
}

TEST_F(AllocFaultHeap, EachProgramRunCountsFromTheStart) {
  SetRule("alloc * nth=1");
  for (int run = 0; run < 2; ++run) {
    ntsim::NativeResult r = ntsim::RunNativeProcess([&] {
      PVOID heap = RtlCreateHeap(HEAP_GROWABLE, nullptr, 0, 0, nullptr, nullptr);
      // Creating the heap does not use up the count: this is the first counted call and the one
      // that must fail.
      const bool firstFails = RtlAllocateHeap(heap, 0, 8) == nullptr;
      const bool secondWorks = RtlAllocateHeap(heap, 0, 8) != nullptr;
      // The termination status carries the answer out of the child.
      if (!firstFails || !secondWorks) NtTerminateProcess(NtCurrentProcess(), static_cast<NTSTATUS>(0xC0000001u));
    });
    EXPECT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
    EXPECT_FALSE(r.terminated) << "run " << run;
  }
  // The log spans both runs while the counter restarts, giving one failure per run.
  EXPECT_EQ(FailedAllocations(), 2);
}

}  // namespace
