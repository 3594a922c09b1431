// Throughput of the block compressor and decoder against lz4 (LZ4_compress_fast, acceleration 1,
// as `lz4 -1`) on the same 64 KiB blocks and a plain memory copy, in one alternating series per
// input. Run on demand: bench/compress/run. Not a test.
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/compress/tqfs_blocks.h"
#include "bench/inputs.h"
#include "bench/series.h"

#if defined(ZEL_HAVE_LZ4)
#include <lz4.h>
#endif

namespace {

using bench::BlockBytes;
using bench::Bytes;
using bench::CodeInput;
using bench::RandomInput;
using bench::TextInput;
using bench::kBlock;

// 32 MiB makes 512 blocks of 64 KiB for each input.
const size_t kInputSize = 32u << 20;
const int kRounds = 11;

// A partition image: mostly zero clusters, with text, tables and random clusters among them.
Bytes ZeroHeavyInput(size_t n, const Bytes& text) {
  // The buffer starts out zeroed, so the share of clusters that stays zero needs no write. The
  // fixed seed gives the same layout on every run.
  Bytes out(n, 0);
  std::mt19937 gen(3);
  for (size_t at = 0; at < n; at += 4096) {
    // Of 100 values, 0 to 69 leave zeros, 70 to 84 take text, 85 to 94 a table and 95 to 99 random
    // bytes.
    const uint32_t r = gen() % 100;
    const size_t len = std::min<size_t>(4096, n - at);
    if (r < 70) continue;  // zeros
    if (r < 85) {
      // The modulus keeps a full cluster between the chosen start and the end of the text, so text
      // must be longer than 4096 bytes.
      memcpy(out.data() + at, text.data() + (gen() % (text.size() - 4096)), len);
    } else if (r < 95) {
      // Each 16-byte row holds its row number's low byte four times, then twelve zeros: the row at
      // 0x1230 starts with 0x23 0x23 0x23 0x23.
      for (size_t i = 0; i < len; i++) out[at + i] = (i % 16 < 4) ? (uint8_t)((at + i) >> 4) : 0;
    } else {
      for (size_t i = 0; i < len; i++) out[at + i] = (uint8_t)gen();
    }
  }
  return out;
}

#if defined(ZEL_HAVE_LZ4)
// Holds the input by reference, so the input must outlive it.
struct Lz4Case {
  const Bytes& in;
  size_t blocks;
  // Must stay declared before packed: members are initialised in declaration order, and the
  // constructor sizes packed with bound.
  int bound = LZ4_compressBound((int)kBlock);
  Bytes packed;
  std::vector<int> lengths;
  Bytes out = Bytes(kBlock);

  explicit Lz4Case(const Bytes& input)
      : in(input), blocks((input.size() + kBlock - 1) / kBlock), packed(blocks * bound), lengths(blocks) {}
  // Every block has a slot of bound bytes, the worst case for a full block, so input that does not
  // shrink still fits.
  void Compress() {
    for (size_t b = 0; b < blocks; b++)
      lengths[b] = LZ4_compress_fast((const char*)in.data() + b * kBlock, (char*)packed.data() + b * bound,
                                     (int)BlockBytes(in, b), bound, 1);
  }
  // Needs an earlier Compress, which fills lengths. All blocks decode into the same buffer, so
  // only the last one remains there.
  void Decompress() {
    for (size_t b = 0; b < blocks; b++)
      LZ4_decompress_safe((const char*)packed.data() + b * bound, (char*)out.data(), lengths[b], (int)kBlock);
  }
  double Ratio() const {
    size_t total = 0;
    for (int l : lengths) total += l;
    return (double)total / in.size();
  }
};
#endif

void CopyBlocks(const Bytes& in, Bytes& out) {
  for (size_t at = 0; at < in.size(); at += kBlock) {
    memcpy(out.data(), in.data() + at, std::min(kBlock, in.size() - at));
    // The empty asm claims to read memory through the pointer. Without it the compiler could drop
    // copies that the next block overwrites.
    asm volatile("" : : "r"(out.data()) : "memory");
  }
}

// The function is copied into the side, but what it captured by reference is not; those objects
// must live until the series has run.
bench::Side SideOf(const char* name, std::function<void()> f) {
  return {name, [f] { return bench::Time(f); }, {}};
}

}  // namespace

int main(int argc, char** argv) {
  // An argument names the inputs to run (text, code, zeros, random, partition), for profiling one.
  const std::string only = argc > 1 ? argv[1] : "";
  const Bytes text = TextInput(kInputSize);
  const struct {
    const char* name;
    Bytes data;
    const char* goal;
  } inputs[] = {
      {"text", text, "compress >= 0.80, decompress >= 0.80"},
      {"code", CodeInput(kInputSize), "compress >= 0.80, decompress >= 0.80"},
      {"zeros", Bytes(kInputSize, 0), "compress >= 1.00"},
      {"random", RandomInput(kInputSize), "compress >= 0.50"},
      {"partition", ZeroHeavyInput(kInputSize, text), "none"},
  };
  const double mb = kInputSize / 1e6;
  std::printf("block compressor and decoder vs lz4 -1 on 64 KiB blocks, %zu MiB per input, %d alternating rounds;\n"
              "MB/s of source and ratios tqfs/lz4 as median (first-third quartile)\n\n",
              kInputSize >> 20, kRounds);
  for (const auto& input : inputs) {
    // The name is looked for inside the argument, so "text,zeros" runs both of these inputs.
    if (!only.empty() && only.find(input.name) == std::string::npos) continue;
    bench::TqfsBlocks ours(input.data);
    Bytes copyOut(kBlock);
    ours.Compress();  // the decoder needs a first compressed form
    // The printing below picks sides by index: 0 to 2 are these three, 3 and 4 the lz4 pair, so
    // new sides belong at the end.
    std::vector<bench::Side> sides = {
        SideOf("tqfs compress", [&] { ours.Compress(); }),
        SideOf("tqfs decompress", [&] { ours.Decompress(); }),
        SideOf("memcpy", [&] { CopyBlocks(input.data, copyOut); }),
    };
#if defined(ZEL_HAVE_LZ4)
    Lz4Case lz4(input.data);
    // Fills the lengths before the series, so that decompression has valid blocks whichever side
    // runs first.
    lz4.Compress();
    sides.push_back(SideOf("lz4 compress", [&] { lz4.Compress(); }));
    sides.push_back(SideOf("lz4 decompress", [&] { lz4.Decompress(); }));
#endif
    bench::RunSeries(sides, kRounds);
    std::printf("%s\n", input.name);
    // Checked outside the timed passes. A failure is only printed; the exit status stays 0.
    if (!ours.RoundTrips()) std::printf("  !! round trip failed\n");
    std::printf("  tqfs    compress %s  decompress %s  size %.3f\n",
                bench::Format(bench::SpeedOf(sides[0], mb), "%.0f").c_str(),
                bench::Format(bench::SpeedOf(sides[1], mb), "%.0f").c_str(), ours.Ratio());
#if defined(ZEL_HAVE_LZ4)
    std::printf("  lz4 -1  compress %s  decompress %s  size %.3f\n",
                bench::Format(bench::SpeedOf(sides[3], mb), "%.0f").c_str(),
                bench::Format(bench::SpeedOf(sides[4], mb), "%.0f").c_str(), lz4.Ratio());
    std::printf("  ratio   compress %s  decompress %s  (goal: %s)\n",
                bench::Format(bench::RatioOf(sides[0], sides[3]), "%.2f").c_str(),
                bench::Format(bench::RatioOf(sides[1], sides[4]), "%.2f").c_str(), input.goal);
#else
    std::printf("  lz4 -1  not measured: built without liblz4-dev\n");
#endif
    std::printf("  memcpy  %s\n\n", bench::Format(bench::SpeedOf(sides[2], mb), "%.0f").c_str());
  }
  return 0;
}
