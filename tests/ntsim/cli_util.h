// What the command-line tests of the machine share.
#pragma once

#include "tests/support/run_program.h"

namespace ntsimtest {

// The Session Manager key as the command line names it.
inline constexpr char kSessionManager[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

}  // namespace ntsimtest
