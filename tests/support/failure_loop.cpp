/*
 * Drives a step with a rising call number, and searches a run's events and screen for signs of how
 * it failed.
 */
#include "tests/support/failure_loop.h"

#include <gtest/gtest.h>

#include "tests/support/machine_logs.h"

namespace zeltest {

int ForEachFailingCall(int most, const std::function<bool(int n)>& step) {
  for (int n = 1; n <= most; ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + " failing");
    const bool reached = step(n);
    // HasFailure covers the whole current test, so a failure recorded before the loop also ends it
    // after the first step.
    if (!reached || ::testing::Test::HasFailure()) return n;
  }
  return most + 1;
}

bool AllocationFailed(const std::vector<std::string>& events) { return FindEvent(events, {" alloc fail "}) != -1; }

std::string CorruptionText(const std::string& screen) {
  // Every engine status text that speaks of corruption.
  static const char* const kTexts[] = {
      "MFS structure was corrupted.",    "Property was corrupted.",
      "TQGS header was corrupted.",      "Compressed block was corrupted.",
      "Backup input/output buffer was corrupted.",
  };
  // The order of the list decides, not the position on the screen, when several texts are present.
  for (const char* text : kTexts)
    if (screen.find(text) != std::string::npos) return text;
  return "";
}

}  // namespace zeltest
