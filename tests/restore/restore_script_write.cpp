/*
 * Builds the bytes of a Restore script by running the script library's writers in the script's
 * order: opcode, start of the parameters, header, mappings, end of the parameters.
 */
#include "tests/restore/restore_script_write.h"

#include "script/script.h"
#include "tests/app/script_fragments.h"

namespace restoretest {

using scripttest::Append;
using scripttest::Str;

std::vector<uint8_t> WriteRestoreScript(const RestoreJob& job) {
  std::vector<uint8_t> s;
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrWriteOpcode(b, u"Restore", n); });
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginParameters(b, n); });
  RsScrHeader header = {Str(job.path), job.type};
  Append(s, [&](uint8_t* b, uint32_t* n) { return RsScrWriteHeader(b, &header, n); });
  // The pairs keep their order; with none, the parameters hold the header alone.
  for (const auto& [from, to] : job.pairs) {
    RsScrMapping mapping = {Str(from), Str(to)};
    Append(s, [&](uint8_t* b, uint32_t* n) { return RsScrWriteMapping(b, &mapping, n); });
  }
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndParameters(b, n); });
  return s;
}

}  // namespace restoretest
