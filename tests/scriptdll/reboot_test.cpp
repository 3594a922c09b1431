// RebootWindows with and without the shutdown privilege, and the library's entry point.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "scriptdll/drosmet.h"
#include "tests/win32/win32_machine.h"

// Declared here so that the test can call the entry point directly, as the loader otherwise does.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);

namespace {

using win32test::Win32Machine;

TEST(DrosmetReboot, RestartsWhenTheAccountHoldsTheShutdownPrivilege) {
  Win32Machine m;
  // A stale error is planted first. Reading ERROR_SUCCESS afterwards then shows that the call set
  // the last error itself.
  SetLastError(ERROR_ACCESS_DENIED);
  RebootWindows();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::Reboot);
  std::vector<std::string> events = m.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("exitwindows reboot"), std::string::npos) << events.back();
}

TEST(DrosmetReboot, ReturnsWithoutARestartWhenTheAccountLacksIt) {
  Win32Machine m;
  // The list given here leaves out the shutdown privilege, so the call has to report
  // ERROR_PRIVILEGE_NOT_HELD and leave the power state untouched.
  m.SetAccountPrivileges({"SeChangeNotifyPrivilege"});
  RebootWindows();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

TEST(DrosmetReboot, WithoutAMachineNothingRestarts) {
  // No Win32Machine exists in this test, so the last error is the only thing to check.
  RebootWindows();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
}

TEST(DrosmetEntry, SucceedsForEveryReason) {
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH})
    EXPECT_TRUE(DllMain(nullptr, reason, nullptr)) << reason;
}

}  // namespace
