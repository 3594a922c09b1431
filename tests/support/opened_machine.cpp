/*
 * Makes a default machine on disk, then opens it; either failure ends the test.
 */
#include "tests/support/opened_machine.h"

namespace zeltest {

void OpenedMachineTest::SetUp() {
  std::string error;
  ASSERT_TRUE(ntsim::CreateMachine(dir_ / "m", ntsim::DefaultDescription(), error)) << error;
  m_ = ntsim::Machine::Open(dir_ / "m", error);
  ASSERT_TRUE(m_) << error;
}

}  // namespace zeltest
