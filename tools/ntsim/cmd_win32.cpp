// ntsim win32: runs a Win32-side program (Pelquin, a tool over Drosmet) with the machine attached.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ntsim/machine/machine.h"
#include "tools/ntsim/commands.h"
#include "tools/ntsim/launch.h"

namespace ntsimcli {
namespace {

// The variable through which the Win32 layer finds its machine (platform/win32).
const char kEnvWin32Machine[] = "ZELSIM_MACHINE";

}  // namespace

int CmdWin32(const Args& args) {
  size_t dash = 0;
  while (dash < args.size() && args[dash] != "--") ++dash;
  // The separator must be the second word, right after the folder. Without one, dash ends at the
  // word count, so an empty call gives 0 and asks for the folder.
  if (dash != 1) return Usage(dash == 0 ? "a machine folder is needed" : "win32 takes DIR -- PROGRAM [ARGS...]");
  // Also catches a folder given alone: there dash is 1 only because the search ran off the end.
  if (dash + 1 >= args.size()) return Usage("win32 needs -- PROGRAM [ARGS...]");
  std::string error;
  auto m = ntsim::Machine::Open(args[0], error);
  if (!m) return Fail(error);
  std::vector<std::string> argv(args.begin() + static_cast<long>(dash) + 1, args.end());
  const std::string& name = argv[0];
  std::string program = name.find('/') != std::string::npos ? name : FindProgram(name);
  if (program.empty()) return Fail(name + " is not on this machine (not found next to ntsim)");
  std::string commandLine;
  for (const auto& a : argv) commandLine += (commandLine.empty() ? "" : " ") + a;
  // Clears a request left by an earlier run, since the power state read after the program ends
  // decides the status returned.
  if (!m->ClearPower(&error)) return Fail("the power state cannot be written: " + error);
  m->AppendEvent("win32", commandLine);
  // Text still in our buffers would otherwise appear after the program's own output.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) return Fail("cannot start " + program + ": " + std::strerror(errno));
  if (pid == 0) {
    ::setenv(kEnvWin32Machine, m->Dir().c_str(), 1);
    // execv wants a list of plain pointers closed by a null one. They point into argv, which must
    // stay unchanged until the call.
    std::vector<char*> cargv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    ::execv(program.c_str(), cargv.data());
    // Reached only if execv failed. The child then leaves by _exit, so the parent's exit handlers
    // and buffers are not run a second time in the copy.
    std::fprintf(stderr, "ntsim: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled by ntsim may interrupt the wait; that is no failure, so it waits again.
    if (errno != EINTR) return Fail("lost the program " + program);
  }
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "ntsim: %s ended by signal %d\n", name.c_str(), WTERMSIG(status));
    return ntsim::kExitFault;
  }
  // Unlike RunNative, the code is passed on unmapped, since a Win32-side program is free to choose
  // its own. A failed start shows up here as 127.
  int code = WEXITSTATUS(status);
  m->AppendEvent("win32", "end " + name + " status=" + std::to_string(code));
  // The program goes on after asking; Windows would end it, so the request decides the status.
  ntsim::PowerAction power = m->Power();
  if (power == ntsim::PowerAction::None) return code;
  bool off = power == ntsim::PowerAction::Shutdown || power == ntsim::PowerAction::PowerOff;
  std::printf("%s asked for %s\n", name.c_str(), off ? "a shutdown" : "a restart");
  return ntsim::kExitRestart;
}

}  // namespace ntsimcli
