/*
 * Computes a drive's used space as a whole percentage and remembers it per root, so later queries
 * return the first answer.
 */
#include "frontend/used_percent.h"

#include <cmath>

#include "frontend/partition_info.h"
#include "frontend/text_match.h"

uint8_t UsedPercent(uint64_t size, int64_t free) {
  if (size == 0) return 0;
  // Truncating the free share rounds the used one up: size 1000, free 255 gives 100 - 25 = 75.
  double used = 100.0 - std::trunc(static_cast<double>(free) / (static_cast<double>(size) / 100.0));
  // Free space above the size would give a negative result, which becomes 0.
  if (!(used > 0)) return 0;
  return used >= 100 ? 100 : static_cast<uint8_t>(used);
}

uint8_t TUsedPercentCache::GetDriveUsedPercent(const std::string& root) {
  for (const Entry& e : entries_)
    if (SameTextNoCase(e.root, root)) return e.used;
  uint8_t used = UsedPercent(GetPartitionSize(root), GetDriveFreeSpace(root));
  entries_.push_back({root, used});
  return used;
}
