// Tests that call the platform in-process: this process attached to a fresh simulated machine,
// one per test (the fixture) or one for the whole test program (the environment).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ntsim/ntsim.h"

namespace zeltest {

class AttachedMachineTest : public ::testing::Test {
 protected:
  // The machine's description; empty: the embedded default.
  virtual std::string Description() const { return ""; }

  void SetUp() override;
  void TearDown() override;

  ntsim::Machine& M() { return *ntsim::AttachedMachine(); }
  const std::string& Dir() const { return dir_; }
  // Host path of a file on a volume ('C', "WINDOWS\\win.ini").
  std::string HostPath(char letter, const std::string& relative) const;

  std::string dir_;
};

// One machine, made from the description (empty: the default) and then prepared (for instance
// by writing its disk images) before this process attaches to it, for every test of the program.
// Register it from a namespace-scope initializer:
//   const bool kMachine = zeltest::AttachOneMachine(description, prepare);
bool AttachOneMachine(const std::string& description = "",
                      std::function<void(const std::string& dir)> prepare = nullptr);
// The folder of that machine.
const std::string& OneMachineDir();

}  // namespace zeltest
