// A plain, slow decoder written item by item from the format's rules, kept only to check that the
// engine's fast one decodes, and refuses, exactly the same blocks.
#pragma once

#include "tests/archive/archive_test_util.h"

namespace archive_test {

// The decoded block into a destination of capacity bytes, or empty when the block is refused.
inline Bytes ReferenceDecode(const Bytes& src, size_t capacity) {
  Bytes out;
  if (src.size() < 2) return {};
  size_t in = 0;
  while (out.size() < capacity && src.size() - in >= 2) {
    const size_t header = src[in] | (size_t)src[in + 1] << 8;
    const size_t length = header & 0x7FFF;
    const bool compressed = (header & 0x8000) != 0;
    if (length > src.size() - in || length < (compressed ? 3u : 2u)) return {};
    const size_t start = out.size(), end = in + length;
    if (!compressed) {
      for (size_t i = in + 2; i < end && out.size() < capacity; i++) out.push_back(src[i]);
    } else {
      size_t ip = in + 2;
      unsigned flags = src[ip++];
      for (;;) {
        for (unsigned bit = 1; bit != 0x100; bit <<= 1) {
          if (out.size() >= capacity || ip >= end) goto chunkDone;
          if (flags & bit) {
            if (end - ip < 2) return {};  // a token cut by the chunk's end
            const size_t token = src[ip] | (size_t)src[ip + 1] << 8;
            ip += 2;
            const size_t distance = (token >> 4) + 1, length = (token & 15) + 3;
            if (distance > out.size() - start) return {};  // reaches before the chunk's output
            for (size_t i = 0; i < length && out.size() < capacity; i++) out.push_back(out[out.size() - distance]);
          } else {
            out.push_back(src[ip++]);
          }
        }
        if (out.size() >= capacity || ip >= end) break;
        flags = src[ip++];
      }
    }
  chunkDone:
    in = end;
    // Only the last chunk may be short.
    if (out.size() - start < 4096 && in < src.size()) return {};
  }
  // Input left over, or a block that yields nothing, is damage.
  if (in != src.size() || out.empty()) return {};
  return out;
}

}  // namespace archive_test
