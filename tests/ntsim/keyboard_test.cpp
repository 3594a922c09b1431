/*
 * Tests the simulated keyboard device through NT opens, reads, waits and device controls. Keys
 * come from a script given to SetKeys, or from PushKeyStrokes once the key source has been opened,
 * and this must be set up before the first read. A read with a record ready completes at once;
 * with an open source and no key it stays pending and completes in a later wait. When no key can
 * ever come, the process is ended, so those tests run inside RunNativeProcess.
 */
#include "tests/ntsim/nt_calls.h"

namespace {

class KeyboardTest : public MachineTest {
 protected:
  // The create options are 0, so the handle is not synchronous and a read may return
  // STATUS_PENDING. EXPECT_EQ is used because the ASSERT macros cannot return from a function with
  // a result.
  HANDLE OpenKeyboard(int unit = 0) {
    std::u16string name = u"\\Device\\KeyboardClass" + ntsim::Utf8ToUtf16(std::to_string(unit));
    NtName n(name);
    IO_STATUS_BLOCK iosb{};
    HANDLE h = nullptr;
    EXPECT_EQ(NtCreateFile(&h, GENERIC_READ | SYNCHRONIZE, &n.oa, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0, nullptr, 0),
              STATUS_SUCCESS);
    return h;
  }
  // Asks for a single record. The record and the status block are the caller's own, because a
  // pending read fills them in later; both must live until the read completes or is cancelled.
  NTSTATUS Read(HANDLE h, KEYBOARD_INPUT_DATA& record, IO_STATUS_BLOCK& iosb) {
    LARGE_INTEGER zero{};
    return NtReadFile(h, nullptr, nullptr, nullptr, &iosb, &record, sizeof record, &zero, nullptr);
  }
};

TEST_F(KeyboardTest, KeyScriptRecordsArriveInOrderAndAreLogged) {
  std::string error;
  ASSERT_TRUE(ntsim::SetKeys("Enter Up", error)) << error;
  HANDLE kbd = OpenKeyboard();
  // Each key gives two records, first make, then break. Up is an extended key, so its E0 prefix
  // arrives as a flag on both records and not as a record of its own.
  struct Expect {
    USHORT make, flags;
  } expected[] = {{0x1C, KEY_MAKE}, {0x1C, KEY_BREAK}, {0x48, KEY_E0}, {0x48, KEY_E0 | KEY_BREAK}};
  for (const auto& e : expected) {
    KEYBOARD_INPUT_DATA r{};
    IO_STATUS_BLOCK iosb{};
    // Starts with a failure status, so that the success checked below must have been written by
    // the read.
    iosb.Status = STATUS_UNSUCCESSFUL;
    ASSERT_EQ(Read(kbd, r, iosb), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Status, STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, sizeof r);
    EXPECT_EQ(r.MakeCode, e.make);
    EXPECT_EQ(r.Flags, e.flags);
  }
  auto keys = ntsim::EventsOfKind("key");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], "key make 0x1C");
  EXPECT_EQ(keys[3], "key break 0x48 e0");
  NtClose(kbd);
}

TEST_F(KeyboardTest, PendingReadCompletesInALaterWaitOrIsCancelled) {
  // An open source means that keys may still come. Without this, a read with no key waiting would
  // end the process.
  ntsim::SetKeySourceOpen(true);
  HANDLE kbd = OpenKeyboard(1);
  KEYBOARD_INPUT_DATA r{};
  IO_STATUS_BLOCK iosb{};
  iosb.Status = STATUS_UNSUCCESSFUL;
  ASSERT_EQ(Read(kbd, r, iosb), STATUS_PENDING);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -100000;  // 10 ms
  LARGE_INTEGER before{}, after{};
  NtQuerySystemTime(&before);
  EXPECT_EQ(NtWaitForSingleObject(kbd, FALSE, &timeout), STATUS_TIMEOUT);
  NtQuerySystemTime(&after);
  EXPECT_EQ(after.QuadPart - before.QuadPart, 100000);  // the fixed clock moved by the wait
  EXPECT_EQ(iosb.Status, STATUS_UNSUCCESSFUL);          // not completed yet

  // The keystroke is pushed after the read was issued; the wait that follows then fills r and
  // iosb.
  ntsim::PushKeyStrokes({{0x01, KEY_MAKE}});
  EXPECT_EQ(NtWaitForSingleObject(kbd, FALSE, &timeout), STATUS_SUCCESS);
  EXPECT_EQ(iosb.Status, STATUS_SUCCESS);
  EXPECT_EQ(r.MakeCode, 0x01);

  // The second read has its own status block, and the cancel call another, so the cancelled status
  // can only come from the read that was called off.
  IO_STATUS_BLOCK second{};
  second.Status = STATUS_UNSUCCESSFUL;
  ASSERT_EQ(Read(kbd, r, second), STATUS_PENDING);
  IO_STATUS_BLOCK cancel{};
  EXPECT_EQ(NtCancelIoFile(kbd, &cancel), STATUS_SUCCESS);
  EXPECT_EQ(second.Status, STATUS_CANCELLED);
  EXPECT_EQ(second.Information, 0u);
  NtClose(kbd);
}

TEST_F(KeyboardTest, AnEventGivenToThePendingReadIsSetWhenItCompletes) {
  ntsim::SetKeySourceOpen(true);
  HANDLE kbd = OpenKeyboard();
  HANDLE event = nullptr;
  ASSERT_EQ(NtCreateEvent(&event, EVENT_ALL_ACCESS, nullptr, NotificationEvent, FALSE), STATUS_SUCCESS);
  KEYBOARD_INPUT_DATA r{};
  IO_STATUS_BLOCK iosb{};
  LARGE_INTEGER zero{};
  ASSERT_EQ(NtReadFile(kbd, event, nullptr, nullptr, &iosb, &r, sizeof r, &zero, nullptr), STATUS_PENDING);
  LARGE_INTEGER timeout;
  // -1 is a relative wait of 100 ns, the shortest there is. The event starts unset, so the first
  // wait times out; after the key has come, the same wait succeeds.
  timeout.QuadPart = -1;
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &timeout), STATUS_TIMEOUT);
  ntsim::PushKeyStrokes({{0x39, KEY_MAKE}});
  EXPECT_EQ(NtWaitForSingleObject(event, FALSE, &timeout), STATUS_SUCCESS);
  EXPECT_EQ(r.MakeCode, 0x39);
  NtClose(event);
  NtClose(kbd);
}

TEST_F(KeyboardTest, IndicatorsCanBeSetAndQueried) {
  HANDLE kbd = OpenKeyboard();
  IO_STATUS_BLOCK iosb{};
  KEYBOARD_INDICATOR_PARAMETERS ind{0, KEYBOARD_CAPS_LOCK_ON};
  ASSERT_EQ(NtDeviceIoControlFile(kbd, nullptr, nullptr, nullptr, &iosb, IOCTL_KEYBOARD_SET_INDICATORS, &ind,
                                  sizeof ind, nullptr, 0),
            STATUS_SUCCESS);
  KEYBOARD_INDICATOR_PARAMETERS got{};
  ASSERT_EQ(NtDeviceIoControlFile(kbd, nullptr, nullptr, nullptr, &iosb, IOCTL_KEYBOARD_QUERY_INDICATORS, nullptr, 0,
                                  &got, sizeof got),
            STATUS_SUCCESS);
  EXPECT_EQ(got.LedFlags, KEYBOARD_CAPS_LOCK_ON);
  EXPECT_EQ(iosb.Information, sizeof got);
  NtClose(kbd);
}

TEST_F(KeyboardTest, ARunOutScriptEndsTheProcessWithTheLastScreenLine) {
  std::string error;
  ASSERT_TRUE(ntsim::SetKeys("Esc", error)) << error;
  // The loop below has no way out. It ends because the third read finds the script used up, which
  // ends the process with its own exit code and a message naming the last line displayed.
  auto result = ntsim::RunNativeProcess([this] {
    std::u16string prompt = u"Press any key to continue\r\n";
    UNICODE_STRING us = Counted(prompt);
    NtDisplayString(&us);
    HANDLE kbd = OpenKeyboard();
    KEYBOARD_INPUT_DATA r{};
    IO_STATUS_BLOCK iosb{};
    for (;;) Read(kbd, r, iosb);  // Esc make, Esc break, then nothing more can come
  });
  EXPECT_EQ(result.exitCode, ntsim::kExitKeysExhausted);
  EXPECT_EQ(result.out, "Press any key to continue\r\n");
  EXPECT_NE(result.err.find("last screen line: Press any key to continue"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("key script ran out"), std::string::npos) << result.err;
}

TEST_F(KeyboardTest, WithoutKeysTheFirstBlockingWaitEnds) {
  auto result = ntsim::RunNativeProcess([this] {
    HANDLE kbd = OpenKeyboard();
    KEYBOARD_INPUT_DATA r{};
    IO_STATUS_BLOCK iosb{};
    // Neither a script nor an open source was set, so the very first read already has nothing to
    // wait for.
    Read(kbd, r, iosb);
  });
  EXPECT_EQ(result.exitCode, ntsim::kExitKeysExhausted);
}

}  // namespace
