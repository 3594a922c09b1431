/*
 * Checks how the simulated kernel runs and ends a native process, and the services such a process
 * leans on: guarded calls, shutdown, screen and debug output, the clock, the heap and events.
 * Calls that come back are made straight from the test body. Code that may end its process goes
 * into RunNativeProcess, and the test then looks at the exit code, the captured output and the
 * event log. Settings such as fault rules and the rescue start are made before the run that should
 * see them.
 */
#include <cstring>
#include <filesystem>

#include "tests/ntsim/nt_calls.h"
#include "tests/support/machine_faults.h"

namespace {

using ProcessTest = MachineTest;

void BreakHere(void*) { DbgBreakPoint(); }

int* volatile gTarget = nullptr;  // read at run time, so the compiler cannot drop the fault

// Must stay a real store through a null pointer. The sanitizers would otherwise report the store
// themselves before the processor fault could reach the guard.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull(void*) { *gTarget = 42; }

// Runs under an outer guard. The inner status is stored before the second fault, because nothing
// after that fault is executed.
void Nested(void* result) {
  NTSTATUS inner = PlatGuardedCall(BreakHere, nullptr);
  *static_cast<NTSTATUS*>(result) = inner;
  WriteThroughNull(nullptr);
}

void Normal(void* flag) { *static_cast<bool*>(flag) = true; }

TEST_F(ProcessTest, GuardCatchesTheDebugBreakAndProcessorFaults) {
  EXPECT_EQ(PlatGuardedCall(BreakHere, nullptr), STATUS_BREAKPOINT);
  EXPECT_EQ(PlatGuardedCall(WriteThroughNull, nullptr), STATUS_ACCESS_VIOLATION);
  bool ran = false;
  // A function that returns normally gives STATUS_SUCCESS, and the flag shows that it really ran.
  EXPECT_EQ(PlatGuardedCall(Normal, &ran), STATUS_SUCCESS);
  EXPECT_TRUE(ran);
  // Guards nest: the inner one takes the break, the outer one the fault after it.
  NTSTATUS inner = 0;
  EXPECT_EQ(PlatGuardedCall(Nested, &inner), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(inner, STATUS_BREAKPOINT);
  // And the guard still works after all that.
  EXPECT_EQ(PlatGuardedCall(BreakHere, nullptr), STATUS_BREAKPOINT);
}

// With no guard around them, the same two faults end the process. Both give one exit code, so only
// the status in the error text tells the breakpoint from the access violation.
TEST_F(ProcessTest, UnguardedTrapsAndFaultsEndTheProcessWithThirty) {
  auto trap = ntsim::RunNativeProcess([] { DbgBreakPoint(); });
  EXPECT_EQ(trap.exitCode, ntsim::kExitFault);
  EXPECT_NE(trap.err.find("0x80000003"), std::string::npos) << trap.err;
  auto fault = ntsim::RunNativeProcess([] { WriteThroughNull(nullptr); });
  EXPECT_EQ(fault.exitCode, ntsim::kExitFault);
  EXPECT_NE(fault.err.find("0xC0000005"), std::string::npos) << fault.err;
}

TEST_F(ProcessTest, ARebootRequestIsRecordedAndEndsWithTen) {
  BOOLEAN was = TRUE;
  EXPECT_EQ(RtlAdjustPrivilege(SE_SHUTDOWN_PRIVILEGE, TRUE, FALSE, &was), STATUS_SUCCESS);
  // 99 is no known privilege number, so the call must refuse it instead of accepting whatever it
  // is given.
  EXPECT_EQ(RtlAdjustPrivilege(99, TRUE, FALSE, &was), STATUS_NO_SUCH_PRIVILEGE);
  auto result = ntsim::RunNativeProcess([] {
    NtShutdownSystem(ShutdownReboot);
    // Must not be reached: a shutdown request that succeeds does not return, and the empty output
    // below proves it.
    std::u16string after = u"still running";
    UNICODE_STRING us = Counted(after);
    NtDisplayString(&us);
  });
  EXPECT_EQ(result.exitCode, ntsim::kExitRestart);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ntsim::AttachedMachine()->Power(), ntsim::PowerAction::Reboot);
  auto shutdown = ntsim::EventsOfKind("shutdown");
  ASSERT_EQ(shutdown.size(), 1u);
  EXPECT_EQ(shutdown[0], "shutdown reboot");
}

// The rule makes the request fail, so the call returns and can be made in the test process itself.
// A refused request must leave no power action behind.
TEST_F(ProcessTest, AShutdownFaultRuleMakesTheRequestFail) {
  ASSERT_TRUE(zeltest::AddFault(M(), "shutdown * status=0xC0000022"));
  EXPECT_EQ(NtShutdownSystem(ShutdownReboot), STATUS_ACCESS_DENIED);
  EXPECT_EQ(ntsim::AttachedMachine()->Power(), ntsim::PowerAction::None);
}

// A restart that the machine cannot record would be lost: the run ends as a machine error.
TEST_F(ProcessTest, ARebootThatCannotBeRecordedEndsAsAnError) {
  std::filesystem::remove(Dir() + "/power.txt");
  // A folder that is not empty now stands where the power file should be, so the write fails.
  std::filesystem::create_directories(Dir() + "/power.txt/in the way");
  auto result = ntsim::RunNativeProcess([] { NtShutdownSystem(ShutdownReboot); });
  EXPECT_EQ(result.exitCode, ntsim::kExitError);
  EXPECT_NE(result.err.find("the power state cannot be written: cannot write "), std::string::npos) << result.err;
  auto shutdown = ntsim::EventsOfKind("shutdown");
  ASSERT_EQ(shutdown.size(), 1u);
  // The request still leaves its one event, marked as not recorded, so that the log shows what was
  // tried.
  EXPECT_NE(shutdown[0].find("shutdown reboot not recorded: "), std::string::npos) << shutdown[0];
}

// The status handed to NtTerminateProcess travels in ntStatus and does not change the exit code,
// even when it is an error status. A body that simply returns has the same exit code, and only the
// terminated flag tells the two apart.
TEST_F(ProcessTest, TerminateHandsOverItsStatusAndEndsNormally) {
  auto result = ntsim::RunNativeProcess([] { NtTerminateProcess(NtCurrentProcess(), 0xC000009A); });
  EXPECT_EQ(result.exitCode, ntsim::kExitEnded);
  EXPECT_TRUE(result.terminated);
  EXPECT_EQ(result.ntStatus, 0xC000009Au);
  auto returned = ntsim::RunNativeProcess([] {});
  EXPECT_EQ(returned.exitCode, ntsim::kExitEnded);
  EXPECT_FALSE(returned.terminated);
}

TEST_F(ProcessTest, BootScreenGoesToStandardOutputAndTheScreenLog) {
  auto result = ntsim::RunNativeProcess([] {
    std::u16string text = u"Sauvegarde \u00e9crite\r\n";
    UNICODE_STRING us = Counted(text);
    NtDisplayString(&us);
    DbgPrint("trace %s %lu 0x%x\n", "step", 7u, 0x1Cu);
  });
  EXPECT_EQ(result.exitCode, 0);
  // The screen text comes out as UTF-8, the accented letter as C3 A9. The literal is split because
  // the c after it is a hex digit and would be read as part of the escape. The debug text must not
  // show up here.
  EXPECT_EQ(result.out, "Sauvegarde \xC3\xA9" "crite\r\n");
  EXPECT_EQ(ntsim::ReadScreenLog(), result.out);
  EXPECT_NE(ntsim::ReadDebugLog().find("trace step 7 0x1c\n"), std::string::npos) << ntsim::ReadDebugLog();
}

TEST_F(ProcessTest, ConsoleDriverExistsOnlyInARescueStart) {
  NtName conio(u"\\Device\\Conio");
  IO_STATUS_BLOCK iosb{};
  HANDLE h = nullptr;
  EXPECT_EQ(NtOpenFile(&h, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &conio.oa, &iosb,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SYNCHRONOUS_IO_NONALERT),
            STATUS_OBJECT_NAME_NOT_FOUND);
  // Has to come before the run: the same open that was just refused must now succeed.
  ntsim::SetRescue(true);
  auto result = ntsim::RunNativeProcess([&] {
    HANDLE c = nullptr;
    IO_STATUS_BLOCK io{};
    if (NtOpenFile(&c, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &conio.oa, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
                   FILE_SYNCHRONOUS_IO_NONALERT) != STATUS_SUCCESS)
      return;
    NtDeviceIoControlFile(c, nullptr, nullptr, nullptr, &io, IOCTL_CONIO_ATTACH, nullptr, 0, nullptr, 0);
    char text[] = "Rescue mode\n";
    // 12 is the length of the text without its terminator, which must not reach the screen.
    NtDeviceIoControlFile(c, nullptr, nullptr, nullptr, &io, IOCTL_CONIO_WRITE, text, 12, text, 12);
  });
  EXPECT_EQ(result.out, "Rescue mode\n");
}

// Two readings with nothing between them must be equal, so the time does not follow the host's
// clock.
TEST_F(ProcessTest, FixedClockMovesOnlyWithDelays) {
  LARGE_INTEGER start{}, again{};
  ASSERT_EQ(NtQuerySystemTime(&start), STATUS_SUCCESS);
  TIME_FIELDS fields{};
  RtlTimeToTimeFields(&start, &fields);
  EXPECT_EQ(fields.Year, 2024);
  EXPECT_EQ(fields.Month, 1);
  EXPECT_EQ(fields.Day, 15);
  EXPECT_EQ(fields.Hour, 9);
  EXPECT_EQ(fields.Minute, 30);
  NtQuerySystemTime(&again);
  EXPECT_EQ(again.QuadPart, start.QuadPart);
  LARGE_INTEGER delay;
  // Negative means relative, in units of 100 ns: 3600 s times 10,000,000 is 36,000,000,000 units,
  // and the clock must move by exactly that much.
  delay.QuadPart = -3600LL * 10000000;  // an hour passes at once
  ASSERT_EQ(NtDelayExecution(FALSE, &delay), STATUS_SUCCESS);
  NtQuerySystemTime(&again);
  EXPECT_EQ(again.QuadPart - start.QuadPart, 3600LL * 10000000);
}

TEST_F(ProcessTest, HeapBlocksKeepTheirSizeAndZeroing) {
  PVOID heap = NtCurrentPeb()->ProcessHeap;
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<unsigned char*>(RtlAllocateHeap(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RtlSizeHeap(heap, 0, p), 100u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  // Filled with a value other than zero, so that after growing to 300 bytes the kept bytes 0 to 99
  // can be told from the zeroed bytes 100 to 299.
  std::memset(p, 0xAB, 100);
  p = static_cast<unsigned char*>(RtlReAllocateHeap(heap, HEAP_ZERO_MEMORY, p, 300));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[99], 0xAB);
  EXPECT_EQ(p[100], 0);
  EXPECT_EQ(p[299], 0);
  // A refused growth in place gives null and leaves the old block valid, so p is still the one to
  // free.
  EXPECT_EQ(RtlReAllocateHeap(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 4000), nullptr);
  EXPECT_TRUE(RtlFreeHeap(heap, 0, p));
  PVOID own = RtlCreateHeap(HEAP_GROWABLE, nullptr, 0, 0, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  // Null is the success result here; a failure would give the heap handle back.
  EXPECT_EQ(RtlDestroyHeap(own), nullptr);
}

}  // namespace

namespace {

// A notification event stays signalled until it is reset, while a synchronization event lets one
// wait through and then resets itself. That is why the second wait differs between the first two
// cases.
TEST_F(ProcessTest, EventsSignalResetAndTimeOut) {
  struct Case {
    EVENT_TYPE type;
    bool initial;
    NTSTATUS first, second;
  } cases[] = {{NotificationEvent, true, STATUS_SUCCESS, STATUS_SUCCESS},
               {SynchronizationEvent, true, STATUS_SUCCESS, STATUS_TIMEOUT},  // a wait takes the signal
               {NotificationEvent, false, STATUS_TIMEOUT, STATUS_TIMEOUT}};
  LARGE_INTEGER timeout;
  // 10,000 units of 100 ns, a relative wait of 1 ms.
  timeout.QuadPart = -10000;
  for (const auto& c : cases) {
    HANDLE ev = nullptr;
    ASSERT_EQ(NtCreateEvent(&ev, EVENT_ALL_ACCESS, nullptr, c.type, c.initial), STATUS_SUCCESS);
    EXPECT_EQ(NtWaitForSingleObject(ev, FALSE, &timeout), c.first) << c.type << c.initial;
    EXPECT_EQ(NtWaitForSingleObject(ev, FALSE, &timeout), c.second) << c.type << c.initial;
    LONG previous = -1;
    EXPECT_EQ(NtSetEvent(ev, &previous), STATUS_SUCCESS);
    EXPECT_EQ(NtWaitForSingleObject(ev, FALSE, &timeout), STATUS_SUCCESS);
    // Needed for the notification events, which are still signalled after the wait above; for a
    // synchronization event that wait has already taken the signal.
    EXPECT_EQ(NtResetEvent(ev, &previous), STATUS_SUCCESS);
    EXPECT_EQ(NtWaitForSingleObject(ev, FALSE, &timeout), STATUS_TIMEOUT);
    NtClose(ev);
  }
  EXPECT_EQ(NtSetEvent(reinterpret_cast<HANDLE>(0x7777), nullptr), STATUS_INVALID_HANDLE);
  // Nothing can set the event while the only thread waits: the process ends instead of hanging.
  auto result = ntsim::RunNativeProcess([] {
    HANDLE ev = nullptr;
    NtCreateEvent(&ev, EVENT_ALL_ACCESS, nullptr, NotificationEvent, FALSE);
    NtWaitForSingleObject(ev, FALSE, nullptr);
  });
  EXPECT_EQ(result.exitCode, ntsim::kExitFault);
}

}  // namespace
