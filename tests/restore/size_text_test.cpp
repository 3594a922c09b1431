// The dialogs' size texts: one decimal, tenths of a MiB below 1 GiB, tenths of a GiB from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "native/app/restore_records.h"

namespace {

std::string Shown(ULONGLONG bytes) {
  const SizeText t = SizeTextOf(bytes);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%1.1d%s", t.Whole, t.Tenth, t.Unit);
  return text;
}

TEST(SizeText, TenthsOfTheUnit) {
  const struct {
    ULONGLONG bytes;
    const char* shown;
  } cases[] = {
      {0, "0.0M"},
      {104856, "0.0M"},
      {104857, "0.1M"},
      {32ull << 20, "32.0M"},
      {1073741823, "1024.0M"},
      {1073741824, "1.0G"},
      {3ull << 29, "1.5G"},
      {1ull << 40, "1024.0G"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.bytes), c.shown) << c.bytes;
}

}  // namespace
