// Replays every harness over its stored corpus: each input keeps every contract (and, in the
// sanitizer build, makes no memory error).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"

namespace {

// Runs each table entry as its own parameterized test over the files in its corpus folder. The
// test installs Collect as the report callback, feeds the files to the harness one at a time, and
// turns the contract names gathered in g_broken into failures that name the input. g_broken is
// shared, so it is emptied before each run.
struct Harness {
  const char* name;  // its corpus folder
  int (*run)(const uint8_t*, size_t);
};

const Harness kHarnesses[] = {
    {"block_decoder", FuzzBlockDecoderStaysInsideItsBuffers},
    {"script_reader", FuzzScriptReaderStaysInsideTheSpan},
    {"volume_frames", FuzzVolumeFramingReadsOnlyTheFile},
    {"iso_sectors", FuzzIsoSectorReaderFillsOnlyWhatItReports},
    {"restore_stream", FuzzRestoreStreamEndsInOrder},
};

std::vector<std::string> g_broken;
// The name is copied into a std::string, so the caller's pointer need not outlive the call.
void Collect(const char* contract) { g_broken.push_back(contract); }

class FuzzReplay : public ::testing::TestWithParam<Harness> {};

TEST_P(FuzzReplay, EveryStoredInputKeepsTheContract) {
  const std::filesystem::path dir = std::filesystem::path(ZEL_FUZZ_CORPUS) / GetParam().name;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) inputs.push_back(entry.path());
  // Directory iteration has no specified order, and the restore harness carries state from one
  // input to the next, so sorting fixes the sequence.
  std::sort(inputs.begin(), inputs.end());
  EXPECT_GE(inputs.size(), 4u) << dir;
  FuzzSetReport(Collect);
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_broken.clear();
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0) << input;
    for (const std::string& contract : g_broken) ADD_FAILURE() << input.filename() << ": " << contract;
  }
  FuzzSetReport(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Corpus, FuzzReplay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness>& info) { return std::string(info.param.name); });

}  // namespace
