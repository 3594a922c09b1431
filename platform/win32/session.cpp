// Attaching a Win32 program to the simulated machine named by ZELSIM_MACHINE, and the machine
// settings read once per attachment: the ANSI code page and the account's privileges.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ntsim/ntsim.h"
#include "platform/win32/internal.h"

namespace win32sim {

// Ties the process to one machine and keeps what was read from it in a single static session.
// Calls that need the machine come through CurrentSession, which reuses the session while the
// environment names the same folder and otherwise attaches afresh and reads the settings again.
// Callers get a pointer to that shared session or null with the last error set.
std::u16string Utf16Of(const std::vector<uint8_t>& data) {
  std::u16string s;
  for (size_t i = 0; i + 1 < data.size(); i += 2) s += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return s;
}

namespace {

const char kCodePageKey[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage";
const char kAccountKey[] = "\\REGISTRY\\MACHINE\\SOFTWARE\\ZELSIM\\Account";

// An administrator's privileges on the platform.
const uint32_t kAdministrator[] = {
    SE_INCREASE_QUOTA_PRIVILEGE,    SE_SECURITY_PRIVILEGE,          SE_TAKE_OWNERSHIP_PRIVILEGE,
    SE_LOAD_DRIVER_PRIVILEGE,       SE_SYSTEM_PROFILE_PRIVILEGE,    SE_SYSTEMTIME_PRIVILEGE,
    SE_PROF_SINGLE_PROCESS_PRIVILEGE, SE_INC_BASE_PRIORITY_PRIVILEGE, SE_CREATE_PAGEFILE_PRIVILEGE,
    SE_BACKUP_PRIVILEGE,            SE_RESTORE_PRIVILEGE,           SE_SHUTDOWN_PRIVILEGE,
    SE_DEBUG_PRIVILEGE,             SE_SYSTEM_ENVIRONMENT_PRIVILEGE, SE_CHANGE_NOTIFY_PRIVILEGE,
    SE_REMOTE_SHUTDOWN_PRIVILEGE,   SE_UNDOCK_PRIVILEGE,            SE_MANAGE_VOLUME_PRIVILEGE,
};

Session& TheSession() {
  static Session session;
  return session;
}

// Reads the digits up to the first zero character: "932" builds 9, 93, 932. A missing value,
// another type, a character that is no digit, or a result of 0 gives 1252.
UINT ReadCodePage(ntsim::Machine& m) {
  ntsim::RegValue v;
  if (!m.RegGet(kCodePageKey, "ACP", v) || v.type != ntsim::kRegSz) return 1252;
  UINT page = 0;
  for (char16_t c : Utf16Of(v.data)) {
    if (c == 0) break;
    if (c < u'0' || c > u'9') return 1252;
    page = page * 10 + (c - u'0');
  }
  return page ? page : 1252;
}

std::set<uint32_t> ReadAccount(ntsim::Machine& m) {
  ntsim::RegValue v;
  if (!m.RegGet(kAccountKey, "Privileges", v) || v.type != ntsim::kRegMultiSz)
    return {std::begin(kAdministrator), std::end(kAdministrator)};
  std::set<uint32_t> held;
  std::u16string all = Utf16Of(v.data);
  size_t start = 0;
  // Each name ends at a zero character or at the end of the data, and an empty name ends the list.
  // "A", 0, "B", 0, 0 gives A and B.
  for (size_t i = 0; i <= all.size(); ++i) {
    if (i < all.size() && all[i] != 0) continue;
    if (i == start) break;
    LUID luid{};
    std::u16string name = all.substr(start, i - start);
    name.push_back(0);
    // Names that the lookup does not know are dropped. A value that is there but lists nothing
    // leaves the account without privileges, not with an administrator's.
    if (LookupPrivilegeValueW(nullptr, name.c_str(), &luid)) held.insert(luid.LowPart);
    start = i + 1;
  }
  return held;
}

}  // namespace

Session* CurrentSession() {
  const char* dir = std::getenv(kEnvMachine);
  if (!dir || !*dir) {
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  Session& s = TheSession();
  // The folder is compared on each call, so a changed environment variable leads to a new
  // attachment, which also drops the token handles and enabled privileges of the old one.
  if (s.dir == dir && ntsim::IsAttached()) return &s;
  std::string error;
  if (!ntsim::Attach(dir, error)) {
    std::fprintf(stderr, "win32: cannot attach to the machine %s: %s\n", dir, error.c_str());
    // Forgets the old folder too, so the next call tries to attach again.
    s = Session{};
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  s = Session{};
  s.dir = dir;
  ntsim::Machine& m = *ntsim::AttachedMachine();
  m.WriteEventsAtOnce();
  s.ansiCodePage = ReadCodePage(m);
  s.held = ReadAccount(m);
  // Enabled must stay within held, which AdjustTokenPrivileges relies on, so this one starts
  // enabled only if the account holds it.
  if (s.held.count(SE_CHANGE_NOTIFY_PRIVILEGE)) s.enabled.insert(SE_CHANGE_NOTIFY_PRIVILEGE);
  return &s;
}

ntsim::Machine* CurrentMachine() { return CurrentSession() ? ntsim::AttachedMachine() : nullptr; }

// Lets a BOOL call set its error and return in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace win32sim
