// The backup wizard's estimate of the discs a backup of a total size needs.
#pragma once

#include <cstdint>

// Discs of mediumMB megabytes for totalBytes (decimal megabytes, rounded down); never 2, for
// the estimate's margin. Throws Exception for a medium size of 0.
int32_t EstimatedDiscs(int64_t totalBytes, int32_t mediumMB);
