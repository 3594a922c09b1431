// Privileges, the process token and ExitWindowsEx with the platform's semantics.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/win32.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::Win32Machine;

LUID Shutdown() {
  LUID luid{};
  EXPECT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
  return luid;
}

// The handle may be used for adjusting privileges and must be closed by the caller. Closing it
// does not undo an adjustment, which belongs to the process's token.
HANDLE Token() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
  return token;
}

// Returns the call's plain result. TRUE does not prove that the privilege was enabled: the caller
// must also look for ERROR_NOT_ALL_ASSIGNED in GetLastError, before any other call.
BOOL Enable(HANDLE token, LUID luid, DWORD attributes = SE_PRIVILEGE_ENABLED) {
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Luid = luid;
  tp.Privileges[0].Attributes = attributes;
  return AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
}

TEST(Win32Security, LookupPrivilegeValue) {
  LUID luid{};
  // Privilege names are found in any letter case. The lookup needs no machine, as this test
  // creates none.
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "seshutdownprivilege", &luid));
  EXPECT_EQ(luid.LowPart, 19u);
  EXPECT_EQ(luid.HighPart, 0);
  ASSERT_TRUE(LookupPrivilegeValueW(u"", u"SeBackupPrivilege", &luid));
  EXPECT_EQ(luid.LowPart, 17u);
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeFlyingPrivilege", &luid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
  EXPECT_FALSE(LookupPrivilegeValueA("\\\\OTHER", "SeShutdownPrivilege", &luid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST(Win32Security, ExitWindowsExNeedsTheEnabledShutdownPrivilege) {
  Win32Machine m;
  // The account holds the privilege, as the later Enable proves, but it starts out disabled, and
  // holding it is not enough.
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);

  HANDLE token = Token();
  // A stale error is planted so that ERROR_SUCCESS below must have been set by
  // AdjustTokenPrivileges itself.
  SetLastError(1234);
  ASSERT_TRUE(Enable(token, Shutdown()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(token));
  // The token handle is already closed here, which shows that the enabled state outlives it.
  ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::Reboot);

  // Disabled again: refused again.
  token = Token();
  TOKEN_PRIVILEGES previous{};
  DWORD length = 0;
  // Attributes of 0 disable the privilege without removing it from the token.
  TOKEN_PRIVILEGES tp{1, {{Shutdown(), 0}}};
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, sizeof previous, &previous, &length));
  EXPECT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 19u);
  // The previous state reports the privilege as it was before this call, enabled, so a caller
  // could restore it by passing the structure back.
  EXPECT_EQ(previous.Privileges[0].Attributes, SE_PRIVILEGE_ENABLED);
  CloseHandle(token);
  EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
}

// A restart the machine cannot record is a failed request, not a restart that never comes.
TEST(Win32Security, ExitWindowsExFailsWhenTheRestartCannotBeRecorded) {
  Win32Machine m;
  HANDLE token = Token();
  ASSERT_TRUE(Enable(token, Shutdown()));
  CloseHandle(token);
  std::filesystem::remove(m.Dir() + "/power.txt");
  // A folder in place of power.txt keeps the record from being written as a file. The privilege is
  // enabled beforehand, so the write is the only step left to fail.
  ASSERT_TRUE(std::filesystem::create_directory(m.Dir() + "/power.txt"));
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
}

TEST(Win32Security, AnAccountWithoutThePrivilege) {
  Win32Machine m;
  // The list is set before the token is first opened and lacks the shutdown privilege, so there is
  // nothing for Enable to switch on.
  m.SetAccountPrivileges({"SeChangeNotifyPrivilege", "SeUndockPrivilege"});
  HANDLE token = Token();
  // Success that did not assign everything: the platform's way of saying "not held".
  EXPECT_TRUE(Enable(token, Shutdown()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
  CloseHandle(token);
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

TEST(Win32Security, RefusedRequests) {
  Win32Machine m;
  // Fault rules are read when a process attaches, as each program run does.
  m.AddFault("shutdown * status=STATUS_ACCESS_DENIED");
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_ADJUST_PRIVILEGES, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(Enable(reinterpret_cast<HANDLE>(0x1234), Shutdown()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The privilege is not enabled at this point, yet the error names the parameter: the flags are
  // checked before the privilege.
  EXPECT_FALSE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The machine's shutdown fault rules refuse the restart too.
  token = Token();
  ASSERT_TRUE(Enable(token, Shutdown()));
  CloseHandle(token);
  // With the privilege enabled, only the fault rule can refuse. Its STATUS_ACCESS_DENIED arrives
  // as ERROR_ACCESS_DENIED, and no restart is recorded.
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

}  // namespace
