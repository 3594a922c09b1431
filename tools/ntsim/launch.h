// Starting a native program as a process of the simulated machine.
#pragma once

#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"

namespace ntsimcli {

struct Launch {
  std::string program;       // host path of the executable
  std::string commandLine;   // what the program sees as its command line
  std::vector<std::string> argv;
  bool hasKeys = false;
  std::string keys;
  bool rescue = false;
};

// Folder of the running ntsim executable.
std::string SelfFolder();
// A program next to ntsim whose name equals `name` in any letter case; "" if there is none.
std::string FindProgram(const std::string& name);
// Runs the program on the machine and returns its exit status mapped to 0/10/20/30 (1 otherwise,
// with a message).
int RunNative(ntsim::Machine& machine, const Launch& launch);

}  // namespace ntsimcli
