// Building test scripts fragment by fragment with the script library's writers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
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

// A command-line argument as UTF-16, one unit per byte.
inline std::u16string Widen(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// A command-line tool's ending: writes the script that make() returns to path; 0, or 1 with a
// message when the script cannot be made or written.
template <typename Make>
int WriteScriptFile(const char* tool, const char* path, Make make) {
  std::vector<uint8_t> script;
  try {
    script = make();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(script.data()), static_cast<std::streamsize>(script.size()));
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
    return 1;
  }
  return 0;
}

}  // namespace scripttest
