// Pelquin installed on a test machine as the installation leaves it, and started there with a
// user played by zel_pelquin_user on the offscreen platform.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/win32/win32_machine.h"

namespace frontendtest {

// The install folder of the default machine, where the program's file is as the machine sees it.
inline const char kInstallFolder[] = "ZELMORAN";

// The "configs" tree and the files of frontend/install (without "dev_spec.reg" when asked) in
// the install folder on C:.
void InstallPelquin(const win32test::Win32Machine& m, bool withRegistryFile = true);

// `ntsim win32 DIR -- zel_pelquin_user ACTIONS...`, output and errors joined.
zeltest::RunResult RunPelquinUser(const win32test::Win32Machine& m, const std::vector<std::string>& actions);

}  // namespace frontendtest
