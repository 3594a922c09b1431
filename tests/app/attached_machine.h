// A fresh default machine with the test process attached to it, for tests that call the
// native program's routines in-process.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ntsim/ntsim.h"

namespace apptest {

class AttachedMachineTest : public ::testing::Test {
 protected:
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

  // What the boot screen showed since the mark (a length of the screen log).
  static std::string ScreenSince(size_t mark) {
    std::string log = ntsim::ReadScreenLog();
    return mark < log.size() ? log.substr(mark) : std::string();
  }
  static size_t ScreenMark() { return ntsim::ReadScreenLog().size(); }

  std::string dir_;
};

}  // namespace apptest
