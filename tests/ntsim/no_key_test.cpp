// A program that only delays while no keyboard can give it a key would spin for ever: the
// kernel ends it with the keys-exhausted status. Honest pauses and pauses with a key on the way
// are left alone.
#include "tests/ntsim/nt_calls.h"

namespace {

enum class Keyboard { None, Open };

struct NoKeyCase {
  const char* name;
  const char* keys;     // the key script
  bool feedOpen;        // a test feed: more keys may come
  Keyboard keyboard;
  int delays;           // delays of 100 ms in a row, then the program returns
  int expectedExit;
};

class NoKeyTest : public MachineTest, public ::testing::WithParamInterface<NoKeyCase> {};

HANDLE OpenKeyboard() {
  NtName n(u"\\Device\\KeyboardClass0");
  IO_STATUS_BLOCK iosb{};
  HANDLE h = nullptr;
  NtCreateFile(&h, GENERIC_READ | SYNCHRONIZE, &n.oa, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL,
               FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0, nullptr, 0);
  return h;
}

TEST_P(NoKeyTest, EndsOnlyAPollForAKeyThatCannotCome) {
  const NoKeyCase& c = GetParam();
  std::string error;
  ASSERT_TRUE(ntsim::SetKeys(c.keys, error)) << error;
  ntsim::SetKeySourceOpen(c.feedOpen);
  auto result = ntsim::RunNativeProcess([&c] {
    if (c.keyboard == Keyboard::Open && OpenKeyboard() == nullptr) return;
    std::u16string text = u"Please, reboot manually.\n";
    UNICODE_STRING us = Counted(text);
    NtDisplayString(&us);
    LARGE_INTEGER interval;
    interval.QuadPart = -1000000;
    for (int i = 0; i < c.delays; ++i) NtDelayExecution(FALSE, &interval);
  });
  EXPECT_EQ(result.exitCode, c.expectedExit) << result.err;
  if (c.expectedExit == ntsim::kExitKeysExhausted) {
    EXPECT_NE(result.err.find("last screen line: Please, reboot manually."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no keyboard can give"), std::string::npos) << result.err;
    const std::vector<std::string> keys = ntsim::EventsOfKind("keys");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), "keys none possible");
  }
}

// Far more delays than any honest pause: without the ending the body returns with 0.
constexpr int kSpin = 1000000;

INSTANTIATE_TEST_SUITE_P(
    Table, NoKeyTest,
    ::testing::Values(NoKeyCase{"NoKeyboardOpen", "Enter", false, Keyboard::None, kSpin, ntsim::kExitKeysExhausted},
                      NoKeyCase{"KeyScriptUsedUp", "", false, Keyboard::Open, kSpin, ntsim::kExitKeysExhausted},
                      NoKeyCase{"ShortPauseWithoutKeyboard", "", false, Keyboard::None, 99, ntsim::kExitEnded},
                      NoKeyCase{"KeyQueued", "Enter", false, Keyboard::Open, 1000, ntsim::kExitEnded},
                      NoKeyCase{"FeedStillOpen", "", true, Keyboard::Open, 1000, ntsim::kExitEnded}),
    [](const ::testing::TestParamInfo<NoKeyCase>& info) { return std::string(info.param.name); });

}  // namespace
