// Building test scripts fragment by fragment with the script library's writers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/script.h"

namespace scripttest {

inline ScrString Str(const std::u16string& s) { return ScrString{s.c_str(), static_cast<uint32_t>(s.size())}; }

// Appends one fragment through the writers' two-call size protocol.
template <typename Write>
void Append(std::vector<uint8_t>& script, Write write) {
  uint32_t size = 0;
  if (!write(nullptr, &size)) throw std::runtime_error("writer refused its fragment");
  size_t at = script.size();
  script.resize(at + size);
  uint32_t written = 0;
  if (!write(script.data() + at, &written) || written != size) throw std::runtime_error("writer changed its size");
}

}  // namespace scripttest
