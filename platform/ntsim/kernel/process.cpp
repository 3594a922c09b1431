// The process: its start-up record, its end, privileges and power requests.
#include <unistd.h>

#include <string>

#include "platform/ntsim/kernel/kernel.h"
#include "platform/ntsim/kernel/process_internal.h"

namespace ntsim::kernel {
namespace {

// The PEB points at params, and params points into the strings, so they live together in one block
// that must not move or be copied.
struct StartupBlock {
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS params{};
  std::u16string commandLine;
  std::u16string imagePath;
  std::u16string currentDir = u"C:\\";
};

StartupBlock& Block() {
  static StartupBlock b;
  return b;
}

// Lengths are in bytes: "ab" gives Length 4 and MaximumLength 6, with room for the terminator. The
// cap 0xFFFC is even and lets the added 2 still fit a USHORT. The string must not change
// afterwards, or Buffer may dangle.
void FillCounted(UNICODE_STRING& s, std::u16string& text) {
  s.Buffer = text.data();
  s.Length = static_cast<USHORT>(std::min<size_t>(text.size() * 2, 0xFFFC));
  s.MaximumLength = static_cast<USHORT>(s.Length + 2);
}

// A null handle counts as the current process too.
bool IsCurrentProcess(HANDLE h) { return h == nullptr || h == NtCurrentProcess(); }

// Holds no privilege state; it exists so that a handle can be checked for its kind.
struct TokenObject : Object {
  TokenObject() : Object(ObjKind::Token) {}
};

}  // namespace

// The strings are stored before FillCounted takes their addresses. A second call rebuilds the same
// block in place, so a PEB pointer handed out earlier stays valid.
void SetupStartup(const std::u16string& commandLine, const std::u16string& imagePath) {
  StartupBlock& b = Block();
  b.commandLine = commandLine;
  b.imagePath = imagePath;
  b.params = RTL_USER_PROCESS_PARAMETERS{};
  b.params.MaximumLength = sizeof(RTL_USER_PROCESS_PARAMETERS);
  b.params.Length = sizeof(RTL_USER_PROCESS_PARAMETERS);
  FillCounted(b.params.CommandLine, b.commandLine);
  FillCounted(b.params.ImagePathName, b.imagePath);
  FillCounted(b.params.CurrentDirectory.DosPath, b.currentDir);
  b.peb = PEB{};
  b.peb.ProcessParameters = &b.params;
  b.peb.ProcessHeap = ProcessHeap();
}

PVOID ProcessHeap() {
  static PVOID heap = RtlCreateHeap(HEAP_GROWABLE, nullptr, 0, 0, nullptr, nullptr);
  return heap;
}

// A negative descriptor means nobody waits for the status. Otherwise four raw bytes are written in
// host byte order, and a failed write does not stop the ending.
void ReportTerminateStatus(NTSTATUS status) {
  int fd = S().reportFd;
  if (fd < 0) return;
  uint32_t v = static_cast<uint32_t>(status);
  ssize_t ignored = write(fd, &v, sizeof v);
  (void)ignored;
}

}  // namespace ntsim::kernel

using namespace ntsim::kernel;

PPEB NTAPI NtCurrentPeb() {
  StartupBlock& b = Block();
  // ProcessParameters doubles as the mark that the block was built; a program that asks first gets
  // empty strings.
  if (!b.peb.ProcessParameters) SetupStartup(u"", u"");
  return &b.peb;
}

NTSTATUS NTAPI NtTerminateProcess(HANDLE ProcessHandle, NTSTATUS ExitStatus) {
  if (!IsCurrentProcess(ProcessHandle)) return STATUS_INVALID_HANDLE;
  LogEvent("exit", Hex32(static_cast<uint32_t>(ExitStatus)));
  // Must come before EndProcess, which does not return.
  ReportTerminateStatus(ExitStatus);
  // The host exit code says how the program ended; the NT status is in the event log.
  EndProcess(ntsim::kExitEnded, "");
}

NTSTATUS NTAPI NtOpenProcessToken(HANDLE ProcessHandle, ACCESS_MASK, PHANDLE TokenHandle) {
  if (!TokenHandle) return STATUS_INVALID_PARAMETER;
  if (!IsCurrentProcess(ProcessHandle)) return STATUS_INVALID_HANDLE;
  *TokenHandle = AddHandle(std::make_shared<TokenObject>());
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtAdjustPrivilegesToken(HANDLE TokenHandle, BOOLEAN, PTOKEN_PRIVILEGES, ULONG BufferLength,
                                       PTOKEN_PRIVILEGES PreviousState, PULONG ReturnLength) {
  // Only the handle is checked; the requested changes are not looked at.
  if (!FindAs<TokenObject>(TokenHandle, ObjKind::Token)) return STATUS_INVALID_HANDLE;
  // Every privilege is held on the simulated machine; nothing was enabled before.
  if (PreviousState && BufferLength >= sizeof(ULONG)) PreviousState->PrivilegeCount = 0;
  // Four bytes cover just the count, since no previous entries are listed.
  if (ReturnLength) *ReturnLength = sizeof(ULONG);
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI RtlAdjustPrivilege(ULONG Privilege, BOOLEAN Enable, BOOLEAN, PBOOLEAN Enabled) {
  if (Privilege < SE_MIN_WELL_KNOWN_PRIVILEGE || Privilege > SE_MAX_WELL_KNOWN_PRIVILEGE)
    return STATUS_NO_SUCH_PRIVILEGE;
  // The answer is FALSE even if the same privilege was enabled earlier, as no state is kept.
  if (Enabled) *Enabled = FALSE;
  LogEvent("privilege", std::to_string(Privilege) + (Enable ? " enable" : " disable"));
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtShutdownSystem(SHUTDOWN_ACTION Action) {
  // An unknown action also maps to Shutdown here, but the check below refuses it before the value
  // is used.
  ntsim::PowerAction power = Action == ShutdownReboot     ? ntsim::PowerAction::Reboot
                             : Action == ShutdownPowerOff ? ntsim::PowerAction::PowerOff
                                                          : ntsim::PowerAction::Shutdown;
  if (Action != ShutdownNoReboot && Action != ShutdownReboot && Action != ShutdownPowerOff)
    return STATUS_INVALID_PARAMETER;
  ntsim::Machine* m = M();
  if (m) {
    // Checked before the power state is recorded, so an injected failure leaves no request behind
    // and the caller gets its status. Short hits have no meaning here and are passed over.
    ntsim::FaultHit hit = m->CheckFault(ntsim::FaultOp::Shutdown, "*");
    if (hit.hit && !hit.isShort) {
      LogEvent("shutdown", std::string(ntsim::PowerActionName(power)) + " status=" + Hex32(hit.status));
      return hit.status;
    }
    std::string error;
    if (!m->RecordPower(power, &error)) {
      // The request would be lost: the run ends as a machine error instead of a restart.
      LogEvent("shutdown", std::string(ntsim::PowerActionName(power)) + " not recorded: " + error);
      EndProcess(ntsim::kExitError, "ntsim: the power state cannot be written: " + error);
    }
  }
  LogEvent("shutdown", ntsim::PowerActionName(power));
  // All three actions end with the same exit code; which one was asked for is kept by RecordPower.
  EndProcess(ntsim::kExitRestart, "");
}
