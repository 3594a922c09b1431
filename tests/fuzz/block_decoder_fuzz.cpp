// The compressed-block decoder over any bytes: whatever it decodes fits the destination it was
// given, and the in-ring form either replaces the block by what the plain form decodes or
// leaves the ring's bytes as they were with the corrupt status.
#include <cstring>
#include <memory>
#include <vector>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_decompress.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// A block is at most one data block of stored chunks and their headers.
constexpr size_t kLargestInput = 2 * TQFS_BLOCK_MAX;

std::vector<uint8_t> RingContents(const TQFS_RING& ring) {
  std::vector<uint8_t> out(ring.ulUsed);
  for (ULONG i = 0; i < ring.ulUsed; ++i) out[i] = ring.pData[(ring.ulReadPos + i) % ring.ulCapacity];
  return out;
}

}  // namespace

int FuzzBlockDecoderStaysInsideItsBuffers(const uint8_t* data, size_t size) {
  if (size > kLargestInput) return 0;
  FuzzAttachMachine();
  // Exactly sized copies, so that the sanitizers see any access outside them.
  std::unique_ptr<uint8_t[]> source(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(source.get(), data, size);
  std::vector<uint8_t> full;
  for (const ULONG capacity : {TQFS_BLOCK_MAX, 4096u, 1u}) {
    std::unique_ptr<uint8_t[]> destination(new uint8_t[capacity]);
    const ULONG n = TQFSDecompress(destination.get(), capacity, source.get(), static_cast<ULONG>(size));
    FuzzCheck(n <= capacity, "the decoded length fits the destination");
    if (capacity == TQFS_BLOCK_MAX) full.assign(destination.get(), destination.get() + n);
  }

  TQFS_RING ring = {}, output = {}, input = {};
  const std::vector<uint8_t> before = {0x5A, 0xA5, 0x3C};  // bytes ahead of the block stay
  if (TQFSRingAppend(&ring, before.data(), static_cast<ULONG>(before.size())) == 0 &&
      TQFSRingAppend(&ring, source.get(), static_cast<ULONG>(size)) == 0 &&
      TQFSRingReserve(&output, TQFS_BLOCK_MAX) == 0 && TQFSRingReserve(&input, TQFS_BLOCK_MAX) == 0) {
    const std::vector<uint8_t> held = RingContents(ring);
    ULONG length = 0;
    const TQFS_STATUS status = TQFSDecompressBlock(&ring, static_cast<ULONG>(size), &length, &output, &input);
    FuzzCheck(status == 0 || status == TQFS_STATUS_BLOCK_CORRUPT, "the in-ring form is whole or corrupt");
    if (status == 0) {
      std::vector<uint8_t> expected = before;
      expected.insert(expected.end(), full.begin(), full.end());
      FuzzCheck(length == full.size() && full.size() != 0, "the in-ring form decodes what the plain form does");
      FuzzCheck(RingContents(ring) == expected, "the ring holds the decoded block behind the bytes before it");
    } else {
      FuzzCheck(RingContents(ring) == held, "a corrupt block stays in the ring unchanged");
    }
  }
  TQFSRingFree(&ring);
  TQFSRingFree(&output);
  TQFSRingFree(&input);
  return 0;
}
