// The volume files planned on a backup disc of a given capacity.
#include <gtest/gtest.h>

#include "native/app/disc_internal.h"

namespace {

struct PlanCase {
  ULONG filesSoFar;
  ULONG capacity;
  ULONG count;
  ULONG lastSectors;
};

TEST(DiscPlan, FillsTheDiscInPiecesOfAtMostOneGiB) {
  const PlanCase cases[] = {
      {0, 0x10000, 1, 0x10000 - 0x1800},
      {0, 0x1800 + 4 * 0x80000 + 100, 5, 100},
      {0, 0x1800 + 0x80000, 1, 0x80000},
      {0, 0x1800, 0, 0},
      {0, 0x1000, 0, 0},
      {8, 0x1800 + 3 * 0x80000, 3, 0x80000},     // 009 to 011: all shown with three digits
      {997, 0x1800 + 4 * 0x80000, 2, 0x80000},   // 998 and 999: 1000 would sort before them
      {999, 0x1800 + 2 * 0x80000, 2, 0x80000},   // 1000 and 1001 on a disc of their own
      {0, 0xFFFFFFFFu, 999, 0x80000},            // up to 999, whatever the capacity
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.filesSoFar) + " " + std::to_string(c.capacity));
    const DiscVolumePlan plan = PlanDiscVolumes(c.filesSoFar, c.capacity);
    EXPECT_EQ(plan.count, c.count);
    EXPECT_EQ(plan.lastSectors, c.lastSectors);
  }
}

}  // namespace
