// Throughput of the block compressor and decoder against lz4 at level 1 (4 KiB blocks) and a plain
// memory copy, on the same inputs in one run. Run on demand: bench/archive/run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_decompress.h"

#if defined(ZEL_HAVE_LZ4)
#include <lz4.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

const size_t kInputSize = 64u << 20;
const size_t kLz4Block = 4096;

// Prose-like text: real text files of the host when there are some, else words of a vocabulary.
Bytes TextInput(size_t n) {
  Bytes out;
  for (const char* path : {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GPL-2",
                           "/usr/share/common-licenses/Apache-2.0", "/usr/share/common-licenses/LGPL-2.1",
                           "/usr/share/common-licenses/Artistic"}) {
    std::ifstream f(path, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  if (out.size() < 65536) {
    static const char* const kWords[] = {"the", "backup", "volume", "of", "and", "data", "file", "is",
                                         "restore", "disk", "a", "partition", "to", "archive", "block",
                                         "in", "with", "system", "record", "header", "object", "size"};
    std::mt19937 gen(1);
    out.clear();
    while (out.size() < 1u << 20) {
      const char* w = kWords[gen() % (sizeof(kWords) / sizeof(kWords[0]))];
      out.insert(out.end(), w, w + strlen(w));
      out.push_back(gen() % 12 == 0 ? '\n' : ' ');
    }
  }
  // Repeated with small edits, so that the input is larger than the caches without being one text.
  Bytes text;
  std::mt19937 gen(2);
  while (text.size() < n) {
    const size_t start = gen() % (out.size() / 2);
    text.insert(text.end(), out.begin() + start, out.end());
    text.push_back((uint8_t)('A' + gen() % 26));
  }
  text.resize(n);
  return text;
}

// A partition image: mostly zero clusters, with text, tables and random clusters among them.
Bytes ZeroHeavyInput(size_t n, const Bytes& text) {
  Bytes out(n, 0);
  std::mt19937 gen(3);
  for (size_t at = 0; at < n; at += 4096) {
    const uint32_t r = gen() % 100;
    const size_t len = std::min<size_t>(4096, n - at);
    if (r < 70) continue;  // zeros
    if (r < 85) {
      memcpy(out.data() + at, text.data() + (gen() % (text.size() - 4096)), len);
    } else if (r < 95) {
      for (size_t i = 0; i < len; i++) out[at + i] = (i % 16 < 4) ? (uint8_t)((at + i) >> 4) : 0;
    } else {
      for (size_t i = 0; i < len; i++) out[at + i] = (uint8_t)gen();
    }
  }
  return out;
}

Bytes RandomInput(size_t n) {
  std::mt19937_64 gen(4);
  Bytes out(n);
  for (size_t i = 0; i < n; i += 8) {
    const uint64_t v = gen();
    memcpy(out.data() + i, &v, std::min<size_t>(8, n - i));
  }
  return out;
}

// One measured operation over a whole input: its best speed over the rounds, in MB/s of source.
struct Op {
  const char* name;
  std::function<void()> run;
  double best = 0;
};

// Rounds that run every operation once in turn, so that a change in the machine's load during the
// run touches all of them alike; each keeps its best round.
void Measure(std::vector<Op>& ops, size_t bytes) {
  for (int round = 0; round < 7; round++) {
    for (Op& op : ops) {
      const auto t0 = std::chrono::steady_clock::now();
      op.run();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      op.best = std::max(op.best, bytes / s / 1e6);
    }
  }
}

size_t BlockBytes(const Bytes& in, size_t b, size_t blockSize) {
  return std::min(blockSize, in.size() - b * blockSize);
}

// The engine's way: 64 KiB blocks of 4 KiB chunks; a block that does not shrink stays raw.
struct TqfsCase {
  const Bytes& in;
  size_t blocks;
  std::vector<Bytes> packed;
  std::vector<ULONG> lengths;
  Bytes out = Bytes(TQFS_BLOCK_MAX);

  explicit TqfsCase(const Bytes& input)
      : in(input),
        blocks((input.size() + TQFS_BLOCK_MAX - 1) / TQFS_BLOCK_MAX),
        packed(blocks, Bytes(TQFS_BLOCK_MAX)),
        lengths(blocks) {}
  void Compress() {
    for (size_t b = 0; b < blocks; b++) {
      const ULONG n = (ULONG)BlockBytes(in, b, TQFS_BLOCK_MAX);
      lengths[b] = TQFSCompress(in.data() + b * TQFS_BLOCK_MAX, n, packed[b].data(), n);
    }
  }
  void Decompress() {
    for (size_t b = 0; b < blocks; b++) {
      if (lengths[b]) {
        TQFSDecompress(out.data(), TQFS_BLOCK_MAX, packed[b].data(), lengths[b]);
      } else {
        // A raw block is taken as it is, as the restore stream does.
        memcpy(out.data(), in.data() + b * TQFS_BLOCK_MAX, BlockBytes(in, b, TQFS_BLOCK_MAX));
      }
    }
  }
  double Ratio() const {
    size_t total = 0;
    for (size_t b = 0; b < blocks; b++) total += lengths[b] ? lengths[b] : BlockBytes(in, b, TQFS_BLOCK_MAX);
    return (double)total / in.size();
  }
  bool RoundTrips() {
    for (size_t b = 0; b < blocks; b++) {
      if (!lengths[b]) continue;
      const size_t n = BlockBytes(in, b, TQFS_BLOCK_MAX);
      if (TQFSDecompress(out.data(), TQFS_BLOCK_MAX, packed[b].data(), lengths[b]) != n ||
          memcmp(out.data(), in.data() + b * TQFS_BLOCK_MAX, n) != 0)
        return false;
    }
    return true;
  }
};

#if defined(ZEL_HAVE_LZ4)
struct Lz4Case {
  const Bytes& in;
  size_t blocks;
  int bound = LZ4_compressBound((int)kLz4Block);
  Bytes packed;
  std::vector<int> lengths;
  Bytes out = Bytes(kLz4Block);

  explicit Lz4Case(const Bytes& input)
      : in(input), blocks((input.size() + kLz4Block - 1) / kLz4Block), packed(blocks * bound), lengths(blocks) {}
  void Compress() {
    // Acceleration 1 is what the command line's level 1 uses.
    for (size_t b = 0; b < blocks; b++)
      lengths[b] = LZ4_compress_fast((const char*)in.data() + b * kLz4Block, (char*)packed.data() + b * bound,
                                     (int)BlockBytes(in, b, kLz4Block), bound, 1);
  }
  void Decompress() {
    for (size_t b = 0; b < blocks; b++)
      LZ4_decompress_safe((const char*)packed.data() + b * bound, (char*)out.data(), lengths[b], (int)kLz4Block);
  }
  double Ratio() const {
    size_t total = 0;
    for (int l : lengths) total += l;
    return (double)total / in.size();
  }
};
#endif

void CopyBlocks(const Bytes& in, Bytes& out) {
  for (size_t at = 0; at < in.size(); at += kLz4Block) {
    memcpy(out.data(), in.data() + at, std::min(kLz4Block, in.size() - at));
    asm volatile("" : : "r"(out.data()) : "memory");
  }
}

}  // namespace

int main() {
  const Bytes text = TextInput(kInputSize);
  const struct {
    const char* name;
    Bytes data;
    bool goal;  // the speed goal holds for this kind of data
  } inputs[] = {
      {"text-like", text, true},
      {"zero-heavy", ZeroHeavyInput(kInputSize, text), true},
      {"incompressible", RandomInput(kInputSize), false},
  };
  std::printf("block compressor vs lz4 -1 (4 KiB blocks) vs memcpy, %zu MiB per input, MB/s of source\n\n",
              kInputSize >> 20);
  for (const auto& input : inputs) {
    TqfsCase ours(input.data);
    Bytes copyOut(kLz4Block);
    std::vector<Op> ops = {
        {"tqfs compress", [&] { ours.Compress(); }},
        {"tqfs decompress", [&] { ours.Decompress(); }},
        {"memcpy", [&] { CopyBlocks(input.data, copyOut); }},
    };
#if defined(ZEL_HAVE_LZ4)
    Lz4Case lz4(input.data);
    ops.push_back({"lz4 compress", [&] { lz4.Compress(); }});
    ops.push_back({"lz4 decompress", [&] { lz4.Decompress(); }});
#endif
    ops[0].run();  // the decoders need a first compressed form
#if defined(ZEL_HAVE_LZ4)
    lz4.Compress();
#endif
    Measure(ops, input.data.size());
    std::printf("%s\n", input.name);
    if (!ours.RoundTrips()) std::printf("  !! round trip failed\n");
    std::printf("  tqfs     compress %8.0f  decompress %8.0f  size %.3f\n", ops[0].best, ops[1].best, ours.Ratio());
#if defined(ZEL_HAVE_LZ4)
    std::printf("  lz4 -1   compress %8.0f  decompress %8.0f  size %.3f\n", ops[3].best, ops[4].best, lz4.Ratio());
    std::printf("  ratio tqfs/lz4     compress %.2f  decompress %.2f%s\n", ops[0].best / ops[3].best,
                ops[1].best / ops[4].best,
                input.goal ? "  (goal: both >= 0.50)" : "  (reported only)");
#else
    std::printf("  lz4 -1   not measured: built without liblz4-dev\n");
#endif
    std::printf("  memcpy   %8.0f      ratio tqfs/memcpy compress %.3f  decompress %.3f\n\n", ops[2].best,
                ops[0].best / ops[2].best, ops[1].best / ops[2].best);
  }
  return 0;
}
