/*
 * Averages two disc counts, one for an eighth of the data and one for all of it, each plus one.
 */
#include "frontend/disc_estimate.h"

#include <cmath>

#include "platform/vcl/sysutils.h"

int32_t EstimatedDiscs(int64_t totalBytes, int32_t mediumMB) {
  if (mediumMB == 0) throw Exception("Invalid floating point operation");
  const double x = static_cast<double>(totalBytes / 1000000) / mediumMB;
  // For 6500 MB on 650 MB discs x is 10: (2.25 + 11) / 2 = 6.625, cut to 6, then raised to 7.
  int32_t n = static_cast<int32_t>(std::trunc((x / 8 + 1 + (x + 1)) / 2));
  if (n > 1) ++n;
  return n;
}
