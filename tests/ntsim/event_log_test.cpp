// The kernel's events reach the log file however a process ends, in order and numbered on, even
// though they are written in batches.
#include <functional>
#include <sstream>

#include "tests/ntsim/nt_calls.h"

namespace {

using EventLogTest = MachineTest;

int* volatile gNowhere = nullptr;

__attribute__((noinline, no_sanitize("address", "undefined"))) void Fault() { *gNowhere = 1; }

void LogPrivileges(int count) {
  BOOLEAN was = FALSE;
  for (int i = 0; i < count; i++) RtlAdjustPrivilege(SE_SHUTDOWN_PRIVILEGE, TRUE, FALSE, &was);
}

// Each line's number, in file order.
std::vector<uint64_t> Numbers(const std::string& log) {
  std::vector<uint64_t> out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) out.push_back(std::stoull(line));
  return out;
}

TEST_F(EventLogTest, EveryEndOfAProcessWritesItsEvents) {
  const struct {
    const char* how;
    std::function<void()> end;
  } cases[] = {
      {"returns", [] {}},
      {"terminates", [] { NtTerminateProcess(NtCurrentProcess(), STATUS_SUCCESS); }},
      {"faults without a guard", [] { Fault(); }},
      {"breaks without a guard", [] { DbgBreakPoint(); }},
      {"asks for a reboot", [] { NtShutdownSystem(ShutdownReboot); }},
  };
  size_t privileges = 0;
  for (const auto& c : cases) {
    LogPrivileges(2);  // queued in this process before the fork
    auto result = ntsim::RunNativeProcess([&] {
      LogPrivileges(3);
      c.end();
    });
    privileges += 5;
    EXPECT_EQ(ntsim::EventsOfKind("privilege").size(), privileges) << c.how << "\n" << result.err;
  }
  const std::vector<uint64_t> numbers = Numbers(ntsim::ReadEventLog());
  for (size_t i = 0; i < numbers.size(); i++) EXPECT_EQ(numbers[i], i + 1) << "line " << i + 1;
}

TEST_F(EventLogTest, ALargeBatchIsWrittenWhole) {
  // More than one batch of raw reads, then a fault without a guard.
  auto result = ntsim::RunNativeProcess([] {
    HANDLE device = nullptr;
    OpenDevice(u"\\??\\C:", device);
    std::string data;
    for (int i = 0; i < 3000; i++) {
      LARGE_INTEGER at{};
      at.QuadPart = 512 * (i % 64);
      ReadSome(device, 512, data, &at);
    }
    Fault();
  });
  EXPECT_EQ(result.exitCode, ntsim::kExitFault);
  EXPECT_EQ(ntsim::EventsOfKind("read").size(), 3000u);
  EXPECT_EQ(ntsim::EventsOfKind("fault").size(), 1u);
  const std::vector<uint64_t> numbers = Numbers(ntsim::ReadEventLog());
  for (size_t i = 0; i < numbers.size(); i++) ASSERT_EQ(numbers[i], i + 1) << "line " << i + 1;
}

TEST_F(EventLogTest, AnEventWithLineBreaksStaysOnOneLine) {
  // A name can hold any character; its event keeps the log one event per line.
  auto result = ntsim::RunNativeProcess([] {
    HANDLE h = nullptr;
    OpenFile(u"\\??\\C:\\one\ntwo\rthree", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h);
    LogPrivileges(1);
  });
  const std::vector<std::string> opens = ntsim::EventsOfKind("open");
  ASSERT_FALSE(opens.empty()) << result.err;
  EXPECT_EQ(opens.back().rfind("open \\??\\C:\\one two three access=", 0), 0u) << opens.back();
  EXPECT_EQ(ntsim::EventsOfKind("privilege").size(), 1u);
  const std::vector<uint64_t> numbers = Numbers(ntsim::ReadEventLog());
  for (size_t i = 0; i < numbers.size(); i++) EXPECT_EQ(numbers[i], i + 1) << "line " << i + 1;
}

}  // namespace
