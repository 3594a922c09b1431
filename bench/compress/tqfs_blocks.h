// An input in 64 KiB blocks through a build of the block compressor, each block into its own output
// block, and back through the decoder: the engine's way, where a block that does not shrink stays
// raw. Shared by the benchmark against lz4 and the paired one against a baseline build.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/inputs.h"
#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_decompress.h"

namespace bench {

const size_t kBlock = TQFS_BLOCK_MAX;

using Compressor = ULONG (*)(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity);

inline size_t BlockBytes(const Bytes& in, size_t b) { return std::min(kBlock, in.size() - b * kBlock); }

struct TqfsBlocks {
  const Bytes& in;
  Compressor compress;
  size_t blocks;
  std::vector<Bytes> packed;
  std::vector<ULONG> lengths;
  Bytes out = Bytes(kBlock);

  explicit TqfsBlocks(const Bytes& input, Compressor c = TQFSCompress)
      : in(input), compress(c), blocks((input.size() + kBlock - 1) / kBlock), packed(blocks, Bytes(kBlock)),
        lengths(blocks) {}
  void Compress() {
    for (size_t b = 0; b < blocks; b++) {
      const ULONG n = (ULONG)BlockBytes(in, b);
      lengths[b] = compress(in.data() + b * kBlock, n, packed[b].data(), n);
    }
  }
  void Decompress() {
    for (size_t b = 0; b < blocks; b++) {
      if (lengths[b]) {
        TQFSDecompress(out.data(), (ULONG)kBlock, packed[b].data(), lengths[b]);
      } else {
        memcpy(out.data(), in.data() + b * kBlock, BlockBytes(in, b));  // as the restore takes a raw block
      }
    }
  }
  bool RoundTrips() {
    for (size_t b = 0; b < blocks; b++) {
      if (!lengths[b]) continue;
      const size_t n = BlockBytes(in, b);
      if (TQFSDecompress(out.data(), (ULONG)kBlock, packed[b].data(), lengths[b]) != n ||
          memcmp(out.data(), in.data() + b * kBlock, n) != 0)
        return false;
    }
    return true;
  }
  // Whether another build gave the same bytes for every block of the last passes.
  bool SameAs(const TqfsBlocks& other) const {
    for (size_t b = 0; b < blocks; b++)
      if (lengths[b] != other.lengths[b] || memcmp(packed[b].data(), other.packed[b].data(), lengths[b]) != 0)
        return false;
    return true;
  }
  double Ratio() const {
    size_t total = 0;
    for (size_t b = 0; b < blocks; b++) total += lengths[b] ? lengths[b] : BlockBytes(in, b);
    return (double)total / in.size();
  }
};

}  // namespace bench
