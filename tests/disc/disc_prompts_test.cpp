// The media check, the image's limits, the verification answers and the faults of a disc, as
// a table: one backup run per row, its screen and its outcome.
#include <gtest/gtest.h>

#include "tests/disc/disc_test_util.h"

namespace {

}  // namespace
