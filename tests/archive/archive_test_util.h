// Small helpers shared by the archive engine's tests.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "native/archive/tqfs.h"
#include "tests/support/text.h"

namespace archive_test {

using zeltest::Bytes;
using zeltest::Counted;
using zeltest::Text;
using zeltest::Utf16Bytes;
using zeltest::Widen;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes U32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

// The bytes held by a ring, front first, read without changing it.
inline Bytes RingBytes(const TQFS_RING& ring) {
  Bytes out;
  for (ULONG i = 0; i < ring.ulUsed; i++) out.push_back(ring.pData[(ring.ulReadPos + i) % ring.ulCapacity]);
  return out;
}

// The record bytes of a property set.
inline Bytes SetBytes(const TQFS_PROPERTY_SET& set) {
  return Bytes(set.Records.pData, set.Records.pData + set.Records.ulUsed);
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = (uint8_t)gen();
  return out;
}

// Rings owned by a test, freed at its end.
struct ScopedRing {
  TQFS_RING ring{};
  ScopedRing() = default;
  explicit ScopedRing(ULONG reserve) { TQFSRingReserve(&ring, reserve); }
  ~ScopedRing() { TQFSRingFree(&ring); }
  ScopedRing(const ScopedRing&) = delete;
  ScopedRing& operator=(const ScopedRing&) = delete;
  TQFS_RING* operator->() { return &ring; }
  TQFS_RING* get() { return &ring; }
};

}  // namespace archive_test
