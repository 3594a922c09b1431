// Tests of the machine model: a default machine made in a scratch folder (at dir_ / "m") and
// opened as a tool opens it, without attaching this process.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/scratch_folder.h"

namespace zeltest {

class OpenedMachineTest : public ::testing::Test {
 protected:
  void SetUp() override;

  ScratchFolder dir_;
  std::unique_ptr<ntsim::Machine> m_;
};

}  // namespace zeltest
