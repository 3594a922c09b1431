// ntsim COMMAND DIR ...: create, boot, run, reg, show, fault and win32 on a simulated machine folder.
#include <cstdio>
#include <cstring>

#include "tools/ntsim/commands.h"

namespace ntsimcli {

// Shared by the help command and by Usage, which prints it after the message.
static const char kUsage[] =
    "usage:\n"
    "  ntsim create DIR [--from DESCRIPTION]\n"
    "  ntsim boot DIR [--keys KEYS] [--rescue]\n"
    "  ntsim run DIR [--keys KEYS] [--rescue] -- PROGRAM ARGS...\n"
    "  ntsim reg DIR get KEY VALUE\n"
    "  ntsim reg DIR set KEY VALUE TYPE DATA...   (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY)\n"
    "  ntsim reg DIR delete KEY VALUE\n"
    "  ntsim show DIR\n"
    "  ntsim fault DIR add OP PATH [nth=N|from=N] [offset=A-B] status=STATUS|short=N\n"
    "  ntsim fault DIR clear\n"
    "  ntsim win32 DIR -- PROGRAM ARGS...          (a Win32-side program, ZELSIM_MACHINE set)\n"
    "See docs/ntsim.md.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "ntsim: %s\n", message.c_str());
  return 1;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "ntsim: %s\n%s", message.c_str(), kUsage);
  // The same status as Fail, so a script cannot tell a wrong call from a failed command by the
  // number alone.
  return 1;
}

}  // namespace ntsimcli

int main(int argc, char** argv) {
  using namespace ntsimcli;
  // From here on argv[1] exists, and argv + 2 is at most the end of the list.
  if (argc < 2) return Usage("no command given");
  std::string cmd = argv[1];
  // Help that was asked for goes to stdout with status 0; help after a mistake goes to stderr with
  // status 1.
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Drops the program name and the subcommand, so each command finds its own first word at index
  // 0.
  Args args(argv + 2, argv + argc);
  if (cmd == "create") return CmdCreate(args);
  if (cmd == "boot") return CmdBoot(args);
  if (cmd == "run") return CmdRun(args);
  if (cmd == "reg") return CmdReg(args);
  if (cmd == "show") return CmdShow(args);
  if (cmd == "fault") return CmdFault(args);
  if (cmd == "win32") return CmdWin32(args);
  return Usage("unknown command '" + cmd + "'");
}
