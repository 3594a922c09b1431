// Recorders that keep their caller waiting, for tests: an open of a held drive waits until the
// test releases it, as a drive that does not answer would. And one lock over the library's
// device calls, so that threads may call it at the same time.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace ntcdrec {

// Opens of the drive ("E:", any case) wait from now on, until ReleaseOpens.
void HoldOpens(const std::string& drive);
// Lets the waiting opens go on; later opens pass.
void ReleaseOpens();
// Waits until count opens are held, at most timeoutMs; true when they are.
bool WaitForHeldOpens(size_t count, int timeoutMs);

// Called by the library's opens before they begin.
void WaitAtOpenGate(const std::string& drive);
// Held by each device call while it runs.
std::mutex& LibraryLock();

}  // namespace ntcdrec
