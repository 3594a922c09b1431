// Reads pulled archives back record by record with the engine's own framing reader.
#pragma once

#include <map>

#include "tests/archive/pull_archive.h"

namespace archive_test {

struct EngineReadBack {
  TQFS_STATUS status = 0;              // first unexpected status
  std::map<uint32_t, Bytes> data;      // object index -> decoded data
  std::vector<uint32_t> endStates;     // state words of the end records met (one per archive)
  uint32_t records = 0;
};

EngineReadBack ReadBackWithEngine(const PullResult& pulled);

}  // namespace archive_test
