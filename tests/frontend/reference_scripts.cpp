#include "tests/frontend/reference_scripts.h"

#include "tests/app/script_fragments.h"

namespace frontendtest {

using scripttest::Append;
using scripttest::Str;

std::vector<uint8_t> RestoreScript(const std::u16string& file, const std::vector<std::u16string>& pairs) {
  std::vector<uint8_t> s;
  Append(s, [](uint8_t* b, uint32_t* n) { return BkScrWriteOpcode(b, u"Restore", n); });
  Append(s, [](uint8_t* b, uint32_t* n) { return BkScrBeginParameters(b, n); });
  RsScrHeader header{Str(file), 2};
  Append(s, [&](uint8_t* b, uint32_t* n) { return RsScrWriteHeader(b, &header, n); });
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    RsScrMapping mapping{Str(pairs[i]), Str(pairs[i + 1])};
    Append(s, [&](uint8_t* b, uint32_t* n) { return RsScrWriteMapping(b, &mapping, n); });
  }
  Append(s, [](uint8_t* b, uint32_t* n) { return BkScrEndParameters(b, n); });
  return s;
}

}  // namespace frontendtest
