// Paired comparison of two builds of the block compressor in one process: the current source and
// a baseline source (bench/compress/ab builds it from a git revision), their passes alternating in
// one series, so that the load of a shared machine touches both alike. Effects of one or two per
// cent show here where two separate runs against lz4 differ by five. The two must also give the
// same bytes for every block. Run on demand: bench/compress/ab. Not a test.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/compress/tqfs_blocks.h"
#include "bench/inputs.h"
#include "bench/series.h"

// The two builds, their public names prefixed (see CMakeLists.txt).
ULONG AbBaseline_TQFSCompress(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity);
ULONG AbCurrent_TQFSCompress(const UCHAR* source, ULONG n, PUCHAR destination, ULONG capacity);

namespace {

const size_t kInputSize = 32u << 20;
const int kRounds = 41;

}  // namespace

int main(int argc, char** argv) {
  // An argument names the inputs to run (text, code, zeros, random).
  const std::string only = argc > 1 ? argv[1] : "";
  const struct {
    const char* name;
    bench::Bytes data;
  } inputs[] = {
      {"text", bench::TextInput(kInputSize)},
      {"code", bench::CodeInput(kInputSize)},
      {"zeros", bench::Bytes(kInputSize, 0)},
      {"random", bench::RandomInput(kInputSize)},
  };
  const double mb = kInputSize / 1e6;
  std::printf("current against baseline compressor on 64 KiB blocks, %zu MiB per input, %d alternating rounds;\n"
              "MB/s of source and the ratio current/baseline as median (first-third quartile)\n\n",
              kInputSize >> 20, kRounds);
  int status = 0;
  for (const auto& input : inputs) {
    if (!only.empty() && only.find(input.name) == std::string::npos) continue;
    bench::TqfsBlocks baseline(input.data, AbBaseline_TQFSCompress);
    bench::TqfsBlocks current(input.data, AbCurrent_TQFSCompress);
    std::vector<bench::Side> sides = {
        {"baseline", [&] { return bench::Time([&] { baseline.Compress(); }); }, {}},
        {"current", [&] { return bench::Time([&] { current.Compress(); }); }, {}},
    };
    bench::RunSeries(sides, kRounds);
    std::printf("%-7s baseline %s  current %s  current/baseline %s\n", input.name,
                bench::Format(bench::SpeedOf(sides[0], mb), "%.0f").c_str(),
                bench::Format(bench::SpeedOf(sides[1], mb), "%.0f").c_str(),
                bench::Format(bench::RatioOf(sides[1], sides[0]), "%.3f").c_str());
    if (!current.SameAs(baseline)) {
      std::printf("  !! the two compressors give different bytes\n");
      status = 1;
    }
  }
  return status;
}
