// Runs of the ntsim executable for the command-line tests.
#pragma once

#include <string>
#include <vector>

#include "tests/ntsim_machine/test_util.h"

namespace ntsimtest {

inline constexpr char kSessionManager[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

inline RunResult Ntsim(std::vector<std::string> args) {
  args.insert(args.begin(), NTSIM_EXE);
  return RunProgram(args);
}

}  // namespace ntsimtest
