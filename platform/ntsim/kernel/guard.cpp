// Guarded calls: processor faults and the debug break reach the innermost
// PlatGuardedCall through sigsetjmp/siglongjmp; without a guard they end the
// process with the fault status.
#include <setjmp.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ntsim/kernel/guard_internal.h"
#include "platform/ntsim/kernel/kernel.h"

namespace ntsim::kernel {
namespace {

// Runs a routine so that a processor fault or debug break inside it comes back as a status instead
// of ending the process. PlatGuardedCall links a frame on its own stack into a per-thread chain,
// and RaiseCode, called by the signal handler or directly, stores the code and jumps to the
// innermost frame. Without a frame it logs the fault and ends the process.
struct GuardFrame {
  sigjmp_buf jump;
  GuardFrame* outer;
};

thread_local GuardFrame* tInnermost = nullptr;
// Carries the code across the jump, since siglongjmp passes only an int that tells the two returns
// apart.
thread_local NTSTATUS tCode = 0;

const char* CodeName(NTSTATUS code) {
  switch (static_cast<uint32_t>(code)) {
    case 0x80000003u: return "breakpoint";
    case 0xC0000005u: return "access violation";
    case 0xC0000006u: return "in-page error";
    case 0xC000001Du: return "illegal instruction";
    case 0xC0000094u: return "integer divide by zero";
    case 0xC00000FDu: return "stack overflow";
    default: return "exception";
  }
}

NTSTATUS CodeOfSignal(int sig) {
  switch (sig) {
    case SIGSEGV: return STATUS_ACCESS_VIOLATION;
    case SIGBUS: return STATUS_IN_PAGE_ERROR;
    case SIGFPE: return STATUS_INTEGER_DIVIDE_BY_ZERO;
    case SIGILL: return STATUS_ILLEGAL_INSTRUCTION;
    case SIGTRAP: return STATUS_BREAKPOINT;
    default: return STATUS_UNSUCCESSFUL;
  }
}

void OnFault(int sig, siginfo_t*, void*) { RaiseCode(CodeOfSignal(sig)); }

}  // namespace

void InstallFaultHandlers() {
  // Installed after the sanitizer runtime's own handlers, so ours take the faults.
  static bool installed = false;
  if (installed) return;
  installed = true;
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  // A stack overflow leaves no room for a handler on the normal stack, hence the separate one.
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = OnFault;
  // The handler may leave by a jump and never return, so SA_NODEFER keeps the signal from being
  // blocked meanwhile.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigaction(sig, &sa, nullptr);
}

void RaiseCode(NTSTATUS code) {
  if (GuardFrame* f = tInnermost) {
    tCode = code;
    siglongjmp(f->jump, 1);
  }
  char text[160];
  std::snprintf(text, sizeof text, "ntsim: unguarded %s (0x%08X): the native program ends",
                CodeName(code), static_cast<uint32_t>(code));
  LogEvent("fault", Hex32(static_cast<uint32_t>(code)));
  EndProcess(kExitFault, text);
}

}  // namespace ntsim::kernel

NTSTATUS PlatGuardedCall(PLAT_GUARDED_ROUTINE routine, void* context) {
  using namespace ntsim::kernel;
  InstallFaultHandlers();
  GuardFrame frame;
  frame.outer = tInnermost;
  tInnermost = &frame;
  // Returns 0 when the frame is set up and 1 when RaiseCode jumps back.
  if (sigsetjmp(frame.jump, 1) == 0) {
    routine(context);
    tInnermost = frame.outer;
    return STATUS_SUCCESS;
  }
  // Unlinked here too, so a later fault goes to the outer guard and not to this dead frame.
  tInnermost = frame.outer;
  return tCode;
}

void NTAPI DbgBreakPoint() { ntsim::kernel::RaiseCode(STATUS_BREAKPOINT); }

// Under a guard, a failed assertion surfaces as STATUS_BREAKPOINT from PlatGuardedCall.
void NTAPI RtlAssert(PVOID FailedAssertion, PVOID FileName, ULONG LineNumber, PCHAR Message) {
  DbgPrint("\n*** Assertion failed: %s%s\n***   Source File: %s, line %lu\n\n", Message ? Message : "",
           FailedAssertion ? static_cast<const char*>(FailedAssertion) : "",
           FileName ? static_cast<const char*>(FileName) : "", LineNumber);
  DbgBreakPoint();
}
