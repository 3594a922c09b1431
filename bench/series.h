// Alternating series for the benchmarks: every round runs each side once, in an order that turns
// round by round, so that a change in the machine's load touches all sides alike. Results are
// medians with their spread (the middle half of the rounds), and ratios are taken round by round
// before their median is taken.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Spread {
  double median = 0;
  double low = 0;   // first quartile
  double high = 0;  // third quartile
};

inline Spread SpreadOf(std::vector<double> values) {
  Spread s;
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.low = values[(n - 1) / 4];
  s.high = values[n - 1 - (n - 1) / 4];
  return s;
}

// One side of a series: a run returns its seconds (or a negative value when it failed).
struct Side {
  std::string name;
  std::function<double()> run;
  std::vector<double> seconds;
};

// Wall time of f in seconds.
inline double Time(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs rounds rounds; false when a run failed.
inline bool RunSeries(std::vector<Side>& sides, int rounds) {
  const size_t n = sides.size();
  for (int round = 0; round < rounds; round++) {
    for (size_t i = 0; i < n; i++) {
      // Rotated and, every other round, reversed: each side is first, last and in between.
      const size_t turned = (i + (size_t)round / 2) % n;
      Side& side = sides[round % 2 ? n - 1 - turned : turned];
      const double s = side.run();
      if (s < 0) return false;
      side.seconds.push_back(s);
    }
  }
  return true;
}

// Speed of a side in units (bytes, MiB, ...) per second, round by round.
inline Spread SpeedOf(const Side& side, double units) {
  std::vector<double> speeds;
  for (double s : side.seconds) speeds.push_back(units / s);
  return SpreadOf(speeds);
}

// Speed of a over speed of b, round by round.
inline Spread RatioOf(const Side& a, const Side& b) {
  std::vector<double> ratios;
  for (size_t r = 0; r < a.seconds.size() && r < b.seconds.size(); r++)
    ratios.push_back(b.seconds[r] / a.seconds[r]);
  return SpreadOf(ratios);
}

inline std::string Format(const Spread& s, const char* format) {
  char text[128];
  std::string f = std::string(format) + " (" + format + "-" + format + ")";
  std::snprintf(text, sizeof(text), f.c_str(), s.median, s.low, s.high);
  return text;
}

}  // namespace bench
