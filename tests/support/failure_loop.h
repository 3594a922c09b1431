// Failure loops: for each N = 1, 2, 3, ... prepare a run whose Nth counted call fails, run it, and
// check what it reported, until a run no longer reaches an Nth call.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zeltest {

// Calls step(n) for n = 1, 2, ... up to most. step returns whether its run reached the nth call;
// the loop ends after the first run that did not (the run without a fault), or at the first test
// failure. Returns the last n that ran; most + 1 when every step up to most reached its call.
int ForEachFailingCall(int most, const std::function<bool(int n)>& step);

// Whether a run's events show a heap allocation that a fault rule made fail.
bool AllocationFailed(const std::vector<std::string>& events);

// The first engine text on the screen that claims the archive or its structures are corrupted
// ("MFS structure was corrupted." and the like), or "" when there is none: a failed allocation or
// a failed read or write is never reported as corruption.
std::string CorruptionText(const std::string& screen);

}  // namespace zeltest
