// Every archive test runs attached to a fresh simulated machine: the engine's memory, clock and
// prints go through it.
#include <gtest/gtest.h>

#include <string>

#include "platform/ntsim/ntsim.h"

namespace {

class MachineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    dir_ = ntsim::CreateTempMachine(error);
    ASSERT_FALSE(dir_.empty()) << error;
    ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
  }
  void TearDown() override {
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir_);
  }

 private:
  std::string dir_;
};

const ::testing::Environment* const kMachine = ::testing::AddGlobalTestEnvironment(new MachineEnvironment);

}  // namespace
