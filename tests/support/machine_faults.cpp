/*
 * Adds fault rules to a machine by reading its list, appending and storing the whole list again.
 * ScopedFaults does this for the attached machine and empties the list when it goes out of scope.
 */
#include "tests/support/machine_faults.h"

#include "platform/ntsim/ntsim.h"

namespace zeltest {

::testing::AssertionResult AddFault(ntsim::Machine& machine, const std::string& rule) {
  ntsim::FaultRule parsed;
  std::string error;
  // Parsing comes first, so a malformed rule leaves the machine's list as it was.
  if (!ntsim::ParseFaultRule(rule, parsed, error)) {
    return ::testing::AssertionFailure() << "fault rule '" << rule << "': " << error;
  }
  std::vector<ntsim::FaultRule> rules = machine.Faults();
  rules.push_back(parsed);
  if (!machine.SetFaults(rules, error)) return ::testing::AssertionFailure() << "saving fault rules: " << error;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AddFault(const std::string& dir, const std::string& rule) {
  std::string error;
  auto machine = ntsim::Machine::Open(dir, error);
  if (!machine) return ::testing::AssertionFailure() << "cannot open machine " << dir << ": " << error;
  return AddFault(*machine, rule);
}

ScopedFaults::ScopedFaults(const std::vector<std::string>& rules) {
  ntsim::Machine* machine = ntsim::AttachedMachine();
  if (machine == nullptr) {
    ADD_FAILURE() << "no machine is attached";
    return;
  }
  for (const std::string& rule : rules) EXPECT_TRUE(AddFault(*machine, rule));
}

// Clears the whole list, not just the rules this object added. Rules set before it are gone too,
// and an inner scope's end also ends the faults of an outer one.
ScopedFaults::~ScopedFaults() {
  std::string error;
  if (ntsim::Machine* machine = ntsim::AttachedMachine()) {
    EXPECT_TRUE(machine->SetFaults({}, error)) << error;
  }
}

}  // namespace zeltest
