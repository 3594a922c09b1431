/*
 * Makes opens of one chosen drive wait until they are let go, and supplies the library's shared
 * lock. HoldOpens names the drive, WaitAtOpenGate parks matching callers and counts them, and
 * ReleaseOpens clears the name and wakes them. WaitForHeldOpens watches the count, so a test can
 * be sure the opens are parked before it goes on. One condition variable serves both directions,
 * which is why the wakeups use notify_all.
 */
#include "platform/ntsim/cdrw/cdrw_hold.h"

#include <chrono>
#include <condition_variable>

#include "platform/ntsim/machine/text.h"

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

}  // namespace

void HoldOpens(const std::string& drive) {
  Gate& g = TheGate();
  std::lock_guard<std::mutex> guard(g.lock);
  g.held = ntsim::text::Upper(drive);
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
  std::string name = ntsim::text::Upper(drive);
  if (g.held.empty() || g.held != name) return;
  ++g.waiting;
  g.changed.notify_all();
  // Tests the name, not just a wakeup: the notifications for a changed count arrive here too and
  // must not let the open through.
  g.changed.wait(guard, [&] { return g.held != name; });
  --g.waiting;
  g.changed.notify_all();
}

std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace ntcdrec
