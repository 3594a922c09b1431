// ExitWindowsEx: the restart or shutdown request recorded in the machine.
#include <cstdio>

#include "platform/win32/internal.h"

using namespace win32sim;

// Maps the flags to one power action, then asks in turn for an attached machine, an enabled
// shutdown privilege and no refusing fault rule before the action is recorded. A refusal after the
// attach leaves an "exitwindows" event with its reason, as does success. TRUE means recorded: the
// caller keeps running.
WIN32_API BOOL WINAPI ExitWindowsEx(UINT uFlags, DWORD) {
  ntsim::PowerAction power;
  // The two force flags change nothing here, so EWX_REBOOT | EWX_FORCE (6) is taken as 2.
  // EWX_SHUTDOWN | EWX_REBOOT (3) matches no case and is refused.
  switch (uFlags & ~(EWX_FORCE | EWX_FORCEIFHUNG)) {
    case EWX_REBOOT: power = ntsim::PowerAction::Reboot; break;
    case EWX_SHUTDOWN: power = ntsim::PowerAction::Shutdown; break;
    case EWX_POWEROFF: power = ntsim::PowerAction::PowerOff; break;
    default: return Fail(ERROR_INVALID_PARAMETER);  // a log-off means nothing on the machine
  }
  ntsim::Machine* m = CurrentMachine();
  if (!m) return FALSE;
  std::string what = ntsim::PowerActionName(power);
  if (!PrivilegeEnabled(SE_SHUTDOWN_PRIVILEGE)) {
    m->AppendEvent("exitwindows", what + " refused: privilege not held");
    return Fail(ERROR_PRIVILEGE_NOT_HELD);
  }
  // The machine's "shutdown" fault rules refuse this request too.
  ntsim::FaultHit hit = m->CheckFault(ntsim::FaultOp::Shutdown, "*");
  if (hit.hit && !hit.isShort) {
    char status[16];
    std::snprintf(status, sizeof status, "0x%08X", static_cast<uint32_t>(hit.status));
    m->AppendEvent("exitwindows", what + " status=" + status);
    return Fail(ErrorOfStatus(hit.status));
  }
  std::string error;
  if (!m->RecordPower(power, &error)) {
    m->AppendEvent("exitwindows", what + " not recorded: " + error);
    return Fail(ERROR_WRITE_FAULT);
  }
  m->AppendEvent("exitwindows", what);
  return TRUE;
}
