#include "platform/ntsim/cdrw/cdrw_hold.h"

#include <cctype>
#include <chrono>
#include <condition_variable>

namespace ntcdrec {
namespace {

struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  std::string held;  // upper-case drive, empty when none
  size_t waiting = 0;
};

Gate& TheGate() {
  static Gate gate;
  return gate;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void HoldOpens(const std::string& drive) {
  Gate& g = TheGate();
  std::lock_guard<std::mutex> guard(g.lock);
  g.held = Upper(drive);
}

void ReleaseOpens() {
  Gate& g = TheGate();
  std::lock_guard<std::mutex> guard(g.lock);
  g.held.clear();
  g.changed.notify_all();
}

bool WaitForHeldOpens(size_t count, int timeoutMs) {
  Gate& g = TheGate();
  std::unique_lock<std::mutex> guard(g.lock);
  return g.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return g.waiting >= count; });
}

void WaitAtOpenGate(const std::string& drive) {
  Gate& g = TheGate();
  std::unique_lock<std::mutex> guard(g.lock);
  std::string name = Upper(drive);
  if (g.held.empty() || g.held != name) return;
  ++g.waiting;
  g.changed.notify_all();
  g.changed.wait(guard, [&] { return g.held != name; });
  --g.waiting;
  g.changed.notify_all();
}

std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace ntcdrec
