/*
 * Calls EnablePrivileges once on the attached test machine and compares the simulator's logged
 * privilege events with a fixed list, so a missing, extra or reordered request fails the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/app/privileges.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

class EnablePrivilegesTest : public AttachedMachineTest {};

TEST_F(EnablePrivilegesTest, TakeOwnershipShutdownBackupRestoreInThisOrder) {
  EnablePrivileges();
  const std::vector<std::string> expected = {"privilege 9 enable", "privilege 19 enable",
                                             "privilege 17 enable", "privilege 18 enable"};
  EXPECT_EQ(ntsim::EventsOfKind("privilege"), expected);
}

}  // namespace
