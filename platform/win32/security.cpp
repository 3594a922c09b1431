// Privilege names, the process token and its adjustment with the platform's semantics.
#include <cstring>

#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Keeps the privilege side of the process token. A name is looked up to a number, a token handle
// is opened, and AdjustTokenPrivileges switches the numbers on or off; PrivilegeEnabled then
// answers for calls such as ExitWindowsEx. A token handle is just a number in the session's set,
// while the held and enabled privileges belong to the session, so all open handles show and change
// the same state. The lookup uses no session state, which lets the session call it while it is
// still being filled.
struct PrivilegeName {
  const char16_t* name;
  uint32_t value;
};

const PrivilegeName kPrivileges[] = {
    {u"SeCreateTokenPrivilege", SE_CREATE_TOKEN_PRIVILEGE},
    {u"SeAssignPrimaryTokenPrivilege", SE_ASSIGNPRIMARYTOKEN_PRIVILEGE},
    {u"SeLockMemoryPrivilege", SE_LOCK_MEMORY_PRIVILEGE},
    {u"SeIncreaseQuotaPrivilege", SE_INCREASE_QUOTA_PRIVILEGE},
    {u"SeMachineAccountPrivilege", SE_MACHINE_ACCOUNT_PRIVILEGE},
    {u"SeTcbPrivilege", SE_TCB_PRIVILEGE},
    {u"SeSecurityPrivilege", SE_SECURITY_PRIVILEGE},
    {u"SeTakeOwnershipPrivilege", SE_TAKE_OWNERSHIP_PRIVILEGE},
    {u"SeLoadDriverPrivilege", SE_LOAD_DRIVER_PRIVILEGE},
    {u"SeSystemProfilePrivilege", SE_SYSTEM_PROFILE_PRIVILEGE},
    {u"SeSystemtimePrivilege", SE_SYSTEMTIME_PRIVILEGE},
    {u"SeProfileSingleProcessPrivilege", SE_PROF_SINGLE_PROCESS_PRIVILEGE},
    {u"SeIncreaseBasePriorityPrivilege", SE_INC_BASE_PRIORITY_PRIVILEGE},
    {u"SeCreatePagefilePrivilege", SE_CREATE_PAGEFILE_PRIVILEGE},
    {u"SeCreatePermanentPrivilege", SE_CREATE_PERMANENT_PRIVILEGE},
    {u"SeBackupPrivilege", SE_BACKUP_PRIVILEGE},
    {u"SeRestorePrivilege", SE_RESTORE_PRIVILEGE},
    {u"SeShutdownPrivilege", SE_SHUTDOWN_PRIVILEGE},
    {u"SeDebugPrivilege", SE_DEBUG_PRIVILEGE},
    {u"SeAuditPrivilege", SE_AUDIT_PRIVILEGE},
    {u"SeSystemEnvironmentPrivilege", SE_SYSTEM_ENVIRONMENT_PRIVILEGE},
    {u"SeChangeNotifyPrivilege", SE_CHANGE_NOTIFY_PRIVILEGE},
    {u"SeRemoteShutdownPrivilege", SE_REMOTE_SHUTDOWN_PRIVILEGE},
    {u"SeUndockPrivilege", SE_UNDOCK_PRIVILEGE},
    {u"SeManageVolumePrivilege", SE_MANAGE_VOLUME_PRIVILEGE},
};

// Folds the letters A to Z and leaves other characters alone, which is enough for the names in the
// table.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const char16_t* a, const char16_t* b) {
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  // The loop ends where either name ends, so equality here means that both ended together. "SeTcb"
  // against "SeTcbPrivilege" compares the terminator with "P" and fails.
  return *a == *b;
}

struct TokenUse {
  Session* session = nullptr;
  bool ok = false;
};

// The last error is set on both failures, by CurrentSession or here, so a caller that finds ok
// false just returns FALSE.
TokenUse FindToken(HANDLE token) {
  TokenUse use;
  use.session = CurrentSession();
  if (!use.session) return use;
  if (!use.session->tokens.count(reinterpret_cast<uintptr_t>(token))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return use;
  }
  use.ok = true;
  return use;
}

}  // namespace

// Being held is not enough: the privilege must have been switched on. Without a machine the answer
// is false too.
bool PrivilegeEnabled(uint32_t privilege) {
  Session* s = CurrentSession();
  return s && s->enabled.count(privilege) != 0;
}

}  // namespace win32sim

using namespace win32sim;

WIN32_API BOOL WINAPI LookupPrivilegeValueW(LPCWSTR lpSystemName, LPCWSTR lpName, PLUID lpLuid) {
  if (!lpName || !lpLuid) return Fail(ERROR_INVALID_PARAMETER);
  // Other systems are not reachable from the simulated machine.
  if (lpSystemName && *lpSystemName) return Fail(ERROR_NOT_SUPPORTED);
  for (const auto& p : kPrivileges) {
    if (!SameName(p.name, lpName)) continue;
    lpLuid->LowPart = p.value;
    // Every privilege in the table fits the low half; AdjustTokenPrivileges treats a nonzero high
    // half as not held.
    lpLuid->HighPart = 0;
    return TRUE;
  }
  return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

WIN32_API BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
  std::u16string system, name;
  bool hasSystem = false, hasName = false;
  if (!AnsiArg(lpSystemName, system, hasSystem) || !AnsiArg(lpName, name, hasName))
    return Fail(ERROR_INVALID_PARAMETER);
  // A null name goes on as null, and the wide call refuses it.
  return LookupPrivilegeValueW(hasSystem ? system.c_str() : nullptr, hasName ? name.c_str() : nullptr, lpLuid);
}

WIN32_API BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD, PHANDLE TokenHandle) {
  if (!TokenHandle) return Fail(ERROR_INVALID_PARAMETER);
  *TokenHandle = nullptr;
  // Just the calling process has a token here. The access asked for is not looked at.
  if (ProcessHandle != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
  Session* s = CurrentSession();
  if (!s) return FALSE;
  uintptr_t h = s->nextToken;
  // Moving on by 4 gives each open its own value, even for the same process.
  s->nextToken += 4;
  s->tokens.insert(h);
  *TokenHandle = reinterpret_cast<HANDLE>(h);
  return TRUE;
}

WIN32_API BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                            PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                            PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
  TokenUse use = FindToken(TokenHandle);
  if (!use.ok) return FALSE;
  if (!DisableAllPrivileges && !NewState) return Fail(ERROR_INVALID_PARAMETER);
  Session& s = *use.session;
  // What changes, and whether every privilege asked for is held.
  std::set<uint32_t> enabled = s.enabled;
  bool all = true;
  if (DisableAllPrivileges) {
    enabled.clear();
  } else {
    for (ULONG i = 0; i < NewState->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = NewState->Privileges[i];
      // A privilege that is not held does not stop the others. Asking for one held and one not
      // held switches the first, returns TRUE and leaves ERROR_NOT_ALL_ASSIGNED.
      if (p.Luid.HighPart != 0 || !s.held.count(p.Luid.LowPart)) {
        all = false;
        continue;
      }
      // An entry without the enabled bit switches its privilege off. If a privilege is listed
      // twice, the later entry counts.
      if (p.Attributes & SE_PRIVILEGE_ENABLED) enabled.insert(p.Luid.LowPart);
      else enabled.erase(p.Luid.LowPart);
    }
  }
  std::vector<uint32_t> changed;
  // Enabled privileges are a subset of the held ones, so going through held finds each change,
  // once. A privilege that already had the wanted state is not reported.
  for (uint32_t v : s.held)
    if (enabled.count(v) != s.enabled.count(v)) changed.push_back(v);
  if (PreviousState) {
    DWORD need = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                    changed.size() * sizeof(LUID_AND_ATTRIBUTES));
    if (ReturnLength) *ReturnLength = need;
    // Leaves before the session is touched: with a buffer too small nothing is switched, and the
    // caller can try again with the size in *ReturnLength.
    if (BufferLength < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    PreviousState->PrivilegeCount = static_cast<ULONG>(changed.size());
    for (size_t i = 0; i < changed.size(); ++i) {
      PreviousState->Privileges[i].Luid = LUID{changed[i], 0};
      // Records the state before the change, so this must come before s.enabled is replaced.
      // Passing the result back as NewState undoes the change.
      PreviousState->Privileges[i].Attributes = s.enabled.count(changed[i]) ? SE_PRIVILEGE_ENABLED : 0;
    }
  }
  s.enabled = enabled;
  // Set on full success as well, because TRUE alone does not tell a caller whether everything
  // asked for was switched.
  SetLastError(all ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
  return TRUE;
}
