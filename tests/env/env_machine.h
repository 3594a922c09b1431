// A fresh simulated machine per test, attached to the test process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ntsim/ntsim.h"

class EnvMachineTest : public ::testing::Test {
 protected:
  // Machine description; empty = the embedded default.
  virtual std::string Description() const { return ""; }

  void SetUp() override {
    std::string error;
    dir_ = ntsim::CreateTempMachine(error, Description());
    ASSERT_FALSE(dir_.empty()) << error;
    ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
  }
  void TearDown() override {
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir_);
  }

  ntsim::Machine& M() { return *ntsim::AttachedMachine(); }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};
