// Fault rules of a simulated machine, in the line syntax of faults.txt.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"

namespace zeltest {

// Adds one rule to the machine's rules (and to its faults.txt); a rule that does not parse, or a
// store that cannot be written, fails with the reason. ASSERT_TRUE(AddFault(m, "...")).
::testing::AssertionResult AddFault(ntsim::Machine& machine, const std::string& rule);
// The same on the machine in folder dir (opened for the call).
::testing::AssertionResult AddFault(const std::string& dir, const std::string& rule);

// Rules on the attached machine for the life of the object; all rules are cleared at its end.
class ScopedFaults {
 public:
  explicit ScopedFaults(const std::vector<std::string>& rules);
  ~ScopedFaults();
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace zeltest
