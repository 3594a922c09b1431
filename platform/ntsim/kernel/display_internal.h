// Inside the kernel: text for the boot screen (used by the console driver too).
#pragma once

#include <string>

namespace ntsim::kernel {

void ShowOnScreen(const std::string& utf8);

}  // namespace ntsim::kernel
