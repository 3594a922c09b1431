// main() of a native program on the simulated machine: attaches to the
// machine that `ntsim run`/`ntsim boot` names, builds the start-up record with
// the command line and enters the program's NtProcessStartup.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/nt/nt.h"
#include "platform/ntsim/kernel/guard_internal.h"
#include "platform/ntsim/kernel/process_internal.h"
#include "platform/ntsim/ntsim.h"

namespace {

std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "ntsim: %s\n", message.c_str());
  return ntsim::kExitError;
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = getenv(ntsim::kEnvMachine);
  if (!dir || !*dir)
    return Fail(std::string("a native program runs on a simulated machine: start it with `ntsim run` (") +
                ntsim::kEnvMachine + " is not set)");
  std::string error;
  if (!ntsim::Attach(dir, error)) return Fail("machine " + std::string(dir) + ": " + error);
  const char* rescue = getenv(ntsim::kEnvRescue);
  ntsim::SetRescue(rescue && std::string(rescue) == "1");
  if (const char* keys = getenv(ntsim::kEnvKeys)) {
    if (!ntsim::SetKeys(keys, error)) return Fail("key script: " + error);
  } else {
    ntsim::UseTerminalKeys();
  }

  std::string program = argc > 0 ? argv[0] : "native";
  size_t slash = program.rfind('/');
  if (slash != std::string::npos) program = program.substr(slash + 1);
  std::string commandLine;
  if (const char* given = getenv("NTSIM_CMDLINE")) {
    commandLine = given;
  } else {
    commandLine = program;
    for (int i = 1; i < argc; ++i) commandLine += " " + Quoted(argv[i]);
  }
  ntsim::kernel::SetupStartup(ntsim::Utf8ToUtf16(commandLine),
                              ntsim::Utf8ToUtf16("\\SystemRoot\\system32\\" + program + ".exe"));
  ntsim::kernel::InstallFaultHandlers();
  ntsim::AttachedMachine()->AppendEvent("start", commandLine);
  NtProcessStartup(NtCurrentPeb());
  // NtProcessStartup does not return; a program that does ends normally.
  NtTerminateProcess(NtCurrentProcess(), STATUS_SUCCESS);
  return ntsim::kExitEnded;
}
