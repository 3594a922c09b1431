// The subcommands of ntsim; each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace ntsimcli {

using Args = std::vector<std::string>;  // the words after the subcommand

int CmdCreate(const Args& args);
int CmdBoot(const Args& args);
int CmdRun(const Args& args);
int CmdReg(const Args& args);
int CmdShow(const Args& args);
int CmdFault(const Args& args);
int CmdWin32(const Args& args);

// Prints "ntsim: MESSAGE" to stderr and returns 1.
int Fail(const std::string& message);
int Usage(const std::string& message);

}  // namespace ntsimcli
