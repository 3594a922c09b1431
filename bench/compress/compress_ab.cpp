// Paired comparison of two builds of the block compressor in one process: the current source and
// a baseline source (bench/compress/ab builds it from a git revision), their passes alternating in
// one series, so that the load of a shared machine touches both alike. Effects of one or two per
// cent show here where two separate runs against lz4 differ by five. The two must also give the
// same bytes for every block. Run on demand: bench/compress/ab. Not a test.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/series.h"
#include "native/archive/tqfs_types.h"

// The two builds, their public names prefixed (see CMakeLists.txt).
ULONG AbBaseline_TQFSCompress(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity);
ULONG AbCurrent_TQFSCompress(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity);

namespace {

using bench::Bytes;

const size_t kInputSize = 32u << 20;
const size_t kBlock = 65536;
const int kRounds = 41;

using Compressor = ULONG (*)(const UCHAR*, ULONG, PUCHAR, ULONG);

// One pass over the input in 64 KiB blocks, each into its own output block.
struct Pass {
  const Bytes& in;
  Compressor compress;
  std::vector<Bytes> out;
  std::vector<ULONG> lengths;

  Pass(const Bytes& input, Compressor c)
      : in(input), compress(c), out((input.size() + kBlock - 1) / kBlock, Bytes(kBlock)), lengths(out.size()) {}
  void Run() {
    for (size_t b = 0; b < out.size(); b++) {
      const ULONG n = (ULONG)std::min(kBlock, in.size() - b * kBlock);
      lengths[b] = compress(in.data() + b * kBlock, n, out[b].data(), n);
    }
  }
};

bool SameBytes(const Pass& a, const Pass& b) {
  for (size_t i = 0; i < a.out.size(); i++)
    if (a.lengths[i] != b.lengths[i] || memcmp(a.out[i].data(), b.out[i].data(), a.lengths[i]) != 0) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // An argument names the inputs to run (text, code, zeros, random).
  const std::string only = argc > 1 ? argv[1] : "";
  const struct {
    const char* name;
    Bytes data;
  } inputs[] = {
      {"text", bench::TextInput(kInputSize)},
      {"code", bench::CodeInput(kInputSize)},
      {"zeros", Bytes(kInputSize, 0)},
      {"random", bench::RandomInput(kInputSize)},
  };
  const double mb = kInputSize / 1e6;
  std::printf("current against baseline compressor on 64 KiB blocks, %zu MiB per input, %d alternating rounds;\n"
              "MB/s of source and the ratio current/baseline as median (first-third quartile)\n\n",
              kInputSize >> 20, kRounds);
  int status = 0;
  for (const auto& input : inputs) {
    if (!only.empty() && only.find(input.name) == std::string::npos) continue;
    Pass baseline(input.data, AbBaseline_TQFSCompress);
    Pass current(input.data, AbCurrent_TQFSCompress);
    std::vector<bench::Side> sides = {
        {"baseline", [&] { return bench::Time([&] { baseline.Run(); }); }, {}},
        {"current", [&] { return bench::Time([&] { current.Run(); }); }, {}},
    };
    bench::RunSeries(sides, kRounds);
    std::printf("%-7s baseline %s  current %s  current/baseline %s\n", input.name,
                bench::Format(bench::SpeedOf(sides[0], mb), "%.0f").c_str(),
                bench::Format(bench::SpeedOf(sides[1], mb), "%.0f").c_str(),
                bench::Format(bench::RatioOf(sides[1], sides[0]), "%.3f").c_str());
    if (!SameBytes(baseline, current)) {
      std::printf("  !! the two compressors give different bytes\n");
      status = 1;
    }
  }
  return status;
}
