// The progress line's figures on archives beyond what 32-bit arithmetic holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "native/archive/tqfs_handle.h"
#include "platform/ntsim/ntsim.h"

namespace {

// Runs the progress display in a simulated native process and reads the percentages back from what
// it printed. Figures extracts them in print order, so the tests can compare single values as well
// as the whole sequence of a run.
constexpr uint64_t kMiB = 1024 * 1024;

// The figures of the progress lines a run printed, in order.
std::vector<int> Figures(const std::string& out) {
  std::vector<int> figures;
  // Each line starts with a carriage return and at least one space before the figure.
  const std::regex line("\r +([0-9]+)% completed ");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    figures.push_back(std::stoi((*it)[1].str()));
  return figures;
}

struct Step {
  uint64_t total;
  uint64_t position;  // after one update from 0
  int shown;
};

TEST(TqfsProgress, FiguresOfLargeArchivesAreTheirShareOfTheTotal) {
  // Figures are rounded down: one byte short of 64 MiB is still 99. 43000000 of 67108864 bytes is
  // 64.07 percent, and 43000000 * 100 no longer fits 32 bits.
  const Step steps[] = {
      {1024 * kMiB, 512 * kMiB, 50},
      {64 * kMiB, 43000000, 64},             // past 2^32 / 100 bytes
      {5ull * 1024 * 1024 * kMiB, 1024 * 1024 * kMiB, 20},  // past 2^32 bytes
      {64 * kMiB, 64 * kMiB - 1, 99},
      {64 * kMiB, 64 * kMiB, 100},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.position) + " of " + std::to_string(s.total));
    const ntsim::NativeResult result = ntsim::RunNativeProcess([&] {
      TQFS_PROGRESS progress = {0, s.total, 0xFFFFFFFFu, TRUE};
      TQFSProgressUpdate(&progress, static_cast<LONGLONG>(s.position), FALSE);
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Figures(result.out), std::vector<int>{s.shown}) << result.out;
  }
}

TEST(TqfsProgress, ASixtyFourMiBArchiveOnlyGrowsToAHundred) {
  const ntsim::NativeResult result = ntsim::RunNativeProcess([] {
    TQFS_PROGRESS progress = {0, 64 * kMiB, 0xFFFFFFFFu, TRUE};
    // The amount is an increment, not a position. 1024 updates of 64 KiB print 101 lines, so an
    // update that leaves the figure unchanged prints nothing.
    for (uint64_t done = 0; done < 64 * kMiB; done += 65536) TQFSProgressUpdate(&progress, 65536, FALSE);
  });
  EXPECT_EQ(result.exitCode, 0);
  const std::vector<int> figures = Figures(result.out);
  ASSERT_EQ(figures.size(), 101u) << result.out;  // 0 % .. 100 %, each once and in order
  for (size_t i = 0; i < figures.size(); ++i) EXPECT_EQ(figures[i], static_cast<int>(i));
}

}  // namespace
