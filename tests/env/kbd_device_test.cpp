// Keyboard connection and reading key records from the keyboard class devices.
#include <gtest/gtest.h>

#include <string>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

class EnvKeyboard : public EnvMachineTest {
 protected:
  // The base class attaches the machine first; only then is its clock fixed.
  void SetUp() override {
    EnvMachineTest::SetUp();
    ntsim::SetFixedTime(133497846000000000LL);
  }
  // Several tests return while still connected, so the devices are closed here, before the base
  // class takes the machine away. The key source and the clock are also reset, so that a test
  // which opened the source does not change how the next one waits.
  void TearDown() override {
    EnvConsDisconnectKeyboard();
    ntsim::SetKeySourceOpen(false);
    ntsim::SetRealTime();
    EnvMachineTest::TearDown();
  }
  // The tests call this before connecting. A script that cannot be parsed fails with the
  // simulator's own message.
  void Keys(const std::string& script) {
    std::string error;
    ASSERT_TRUE(ntsim::SetKeys(script, error)) << error;
  }
};

TEST_F(EnvKeyboard, ConnectOpensTheDevices) {
  ASSERT_EQ(EnvConsConnectKeyboard(), STATUS_SUCCESS);
  ASSERT_NE(EnvKeyboardPrimaryHandle(), nullptr);
  EXPECT_EQ(EnvKeyboardPrimaryHandle(), EnvKeyboardHandle(0));
  // No lock is lit on a fresh machine.
  EXPECT_EQ(EnvKeyboardGetState(), 0u);
  EXPECT_EQ(EnvConsDisconnectKeyboard(), STATUS_SUCCESS);
  EXPECT_EQ(EnvKeyboardPrimaryHandle(), nullptr);
  // Disconnecting must clear every slot, not just the primary one, or a later read could use a
  // closed handle.
  for (ULONG i = 0; i < ENV_KBD_DEVICES; ++i) EXPECT_EQ(EnvKeyboardHandle(i), nullptr);
}

// The script holds more records than characters: the Shift press and the key releases translate to
// nothing, and the read passes over them until a character comes.
TEST_F(EnvKeyboard, ReadKeyTranslatesScriptedKeys) {
  Keys("Shift+1 a Enter Esc");
  ASSERT_EQ(EnvConsConnectKeyboard(), STATUS_SUCCESS);
  const WCHAR expect[] = {u'!', u'a', 0x0D, 0x1B};
  for (WCHAR c : expect) EXPECT_EQ(EnvConsReadKey(nullptr, 0, FALSE), c);
}

TEST_F(EnvKeyboard, ReadKeyReportsTheScanCode) {
  Keys("F1 Tab");
  ASSERT_EQ(EnvConsConnectKeyboard(), STATUS_SUCCESS);
  USHORT scan = 0;
  // F1 has no character: the read goes on to Tab.
  EXPECT_EQ(EnvConsReadKey(&scan, 0, FALSE), 0x09);
  // The scan code belongs to the record that gave the character, Tab's 0x0F, and not to the F1
  // record read before it.
  EXPECT_EQ(scan, 0x0F);
}

TEST_F(EnvKeyboard, ReadScanCodeGivesMakeAndBreak) {
  Keys("a");
  ASSERT_EQ(EnvConsConnectKeyboard(), STATUS_SUCCESS);
  // KEY_MAKE is 0, so the flags start at 0xFF to show that the call really stored the value.
  USHORT scan = 0, flags = 0xFF;
  ASSERT_EQ(EnvConsReadScanCode(&scan, &flags, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(scan, 0x1E);
  EXPECT_EQ(flags, KEY_MAKE);
  ASSERT_EQ(EnvConsReadScanCode(&scan, &flags, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(scan, 0x1E);
  EXPECT_EQ(flags, KEY_BREAK);
  const std::string debug = ntsim::ReadDebugLog();
  // The count is in hex: 0xc is 12 bytes, the size of one KEYBOARD_INPUT_DATA record.
  EXPECT_NE(debug.find("EnvFileRead status 0, returned c\n"), std::string::npos);
  EXPECT_NE(debug.find("Scan 1e, Make 1\n"), std::string::npos);
}

TEST_F(EnvKeyboard, ReadThatDoesNotCompleteIsCancelled) {
  // With the source open, a read without keys stays pending. Without this call a used-up script
  // ends the run instead, as the last test here shows.
  ntsim::SetKeySourceOpen(true);
  ASSERT_EQ(EnvConsConnectKeyboard(), STATUS_SUCCESS);
  USHORT scan = 0, flags = 0;
  // A negative NT timeout is relative and in units of 100 ns, so -100000 waits 10 ms. The last
  // argument is the device index.
  EXPECT_EQ(EnvKeyboardRead(&scan, &flags, -100000, 0), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(EnvConsReadScanCode(&scan, &flags, TRUE), STATUS_UNSUCCESSFUL);
  // A key that comes later is read after the cancelled request.
  ntsim::PushKeyStrokes({{0x1E, 0}});
  // If the earlier request were still outstanding, it could take this key and the new read would
  // miss it.
  ASSERT_EQ(EnvConsReadScanCode(&scan, &flags, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(scan, 0x1E);
}

TEST_F(EnvKeyboard, NoKeyboardDevice) {
  ASSERT_TRUE(zeltest::AddFault(M(), "open \\Device\\KeyboardClass* status=0xC0000034"));
  // The connect reports its own general failure, not the status that the opens gave.
  EXPECT_EQ(EnvConsConnectKeyboard(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(EnvKeyboardPrimaryHandle(), nullptr);
  EXPECT_EQ(EnvConsReadKey(nullptr, 0, FALSE), ENV_KEY_NONE);
  // Each device is tried twice: as it is, then as a directory file.
  size_t opens = 0;
  for (const std::string& e : ntsim::EventsOfKind("open")) {
    if (e.find("\\Device\\KeyboardClass") != std::string::npos) ++opens;
  }
  // Two tries for each of three devices.
  EXPECT_EQ(opens, 6u);
}

TEST_F(EnvKeyboard, DevicesThatAreNotOpen) {
  USHORT scan = 0, flags = 0;
  EXPECT_EQ(EnvKeyboardRead(&scan, &flags, -100000, 0), STATUS_UNSUCCESSFUL);
  // An index beyond the devices gives the same status as a device that is not open.
  EXPECT_EQ(EnvKeyboardRead(&scan, &flags, -100000, 7), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(EnvConsReadScanCode(&scan, &flags, FALSE), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(EnvConsReadKey(nullptr, 0, FALSE), ENV_KEY_NONE);
}

TEST_F(EnvKeyboard, WaitingForAKeyThatNeverComesEndsTheRun) {
  Keys("a");
  // The body runs as a native process, so the end of the run comes back as an exit code and the
  // test itself goes on.
  const ntsim::NativeResult r = ntsim::RunNativeProcess([] {
    EnvConsConnectKeyboard();
    EnvConsReadKey(nullptr, 0, FALSE);  // 'a'
    EnvConsReadKey(nullptr, 0, FALSE);  // the script is used up
  });
  EXPECT_EQ(r.exitCode, ntsim::kExitKeysExhausted);
}

}  // namespace
