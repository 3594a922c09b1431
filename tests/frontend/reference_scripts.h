// Restore scripts from the one job-script builder (tools/jobscript), to compare with the front end's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frontendtest {

// pairs: source, destination, source, destination, ...
std::vector<uint8_t> RestoreScript(const std::u16string& file, const std::vector<std::u16string>& pairs);

}  // namespace frontendtest
