/*
 * Creates a temporary machine folder, attaches this process to it, and later detaches before
 * deleting the folder. The fixture does this around each test; OneMachine does it once around the
 * whole program and keeps the folder's path in a file-wide string. A failed step stops the set-up
 * with the platform's error text.
 */
#include "tests/support/attached_machine.h"

#include "tests/support/scratch_machine.h"

namespace zeltest {

void AttachedMachineTest::SetUp() {
  std::string error;
  dir_ = ntsim::CreateTempMachine(error, Description());
  ASSERT_FALSE(dir_.empty()) << error;
  ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
}

void AttachedMachineTest::TearDown() {
  ntsim::Detach();
  ntsim::RemoveMachineFolder(dir_);
}

std::string AttachedMachineTest::HostPath(char letter, const std::string& relative) const {
  return VolumeHostPath(dir_, letter, relative);
}

namespace {

// Empty until the environment's SetUp has run, so OneMachineDir() is of use inside tests but not
// in namespace-scope initializers.
std::string gOneMachine;

class OneMachine : public ::testing::Environment {
 public:
  OneMachine(std::string description, std::function<void(const std::string&)> prepare)
      : description_(std::move(description)), prepare_(std::move(prepare)) {}

  void SetUp() override {
    std::string error;
    gOneMachine = ntsim::CreateTempMachine(error, description_);
    ASSERT_FALSE(gOneMachine.empty()) << error;
    if (prepare_) prepare_(gOneMachine);
    ASSERT_TRUE(ntsim::Attach(gOneMachine, error)) << error;
  }
  void TearDown() override {
    ntsim::Detach();
    ntsim::RemoveMachineFolder(gOneMachine);
  }

 private:
  std::string description_;
  std::function<void(const std::string&)> prepare_;
};

}  // namespace

// gtest takes ownership of the environment and deletes it, so nothing here frees it. The constant
// result exists so that the call can initialize a variable.
bool AttachOneMachine(const std::string& description, std::function<void(const std::string& dir)> prepare) {
  ::testing::AddGlobalTestEnvironment(new OneMachine(description, std::move(prepare)));
  return true;
}

const std::string& OneMachineDir() { return gOneMachine; }

}  // namespace zeltest
