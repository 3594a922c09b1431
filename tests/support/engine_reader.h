// Reads archives back record by record with the engine's own framing reader, volume by volume
// (the volume files' bytes in order).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "native/archive/tqfs_engine.h"
#include "tests/support/text.h"

namespace zeltest {

struct EngineReadBack {
  TQFS_STATUS status = 0;              // first unexpected status
  std::map<uint32_t, Bytes> data;      // object index -> decoded data
  std::vector<uint32_t> endStates;     // state words of the end records met (one per archive)
  uint32_t records = 0;
};

EngineReadBack ReadBackWithEngine(const std::vector<Bytes>& volumes);

}  // namespace zeltest
