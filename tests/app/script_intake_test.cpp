/*
 * Checks how a script file becomes the text in ScriptText and ScriptTextLength: the size of its
 * buffer, the NT path it is opened by, and the outcome when the file is missing, too large or
 * unreadable. The fixture writes a real host file under the machine's C: folder, ScriptIntake
 * reaches it through the simulated path, and the tests then inspect the two globals and the host
 * folder. Because the globals outlive a test, the fixture resets them before and frees the text
 * after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/app/program_state.h"
#include "native/app/script_intake.h"
#include "native/env/env.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

// The expected size is the larger of 65536 and the script size plus 16384. 49152 + 16384 is
// exactly 65536, so 49153 is the first size to enlarge the buffer.
TEST(ScriptBufferSizeTest, KeepsAtLeastSixteenKibFreeBehindTheText) {
  const struct {
    uint64_t script;
    uint32_t buffer;
  } cases[] = {
      {0, 65536},
      {1000, 65536},
      {49152, 65536},
      {49153, 65537},
      {100000, 116384},
      {16u << 20, (16u << 20) + 16384},
      // Beyond 16 MiB, and sizes whose low 32 bits would look small, read as nothing.
      {(16u << 20) + 1, 65536},
      {0x100000010ull, 65536},
      {~0ull, 65536},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptBufferSize(c.script), c.buffer) << c.script;
}

class ScriptIntakeTest : public AttachedMachineTest {
 protected:
  void TearDown() override {
    ReleaseText();
    AttachedMachineTest::TearDown();
  }
  // Setting the pointer to null makes a second call harmless: the loop in
  // ReadsTheWholeFileAndDeletesIt releases each text, and TearDown then calls this again.
  static void ReleaseText() {
    if (ScriptText != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, ScriptText);
    ScriptText = nullptr;
  }
  void SetUp() override {
    AttachedMachineTest::SetUp();
    context_ = {};
    context_.ScriptPath = path_;
    context_.ScriptGiven = 1;
    ScriptText = nullptr;
    ScriptTextLength = 0;
  }
  std::string HostFile() const { return dir_ + "/volumes/c/backup_script.xml"; }
  void WriteScript(size_t bytes) {
    std::vector<char> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>('a' + i % 26);
    std::ofstream out(HostFile(), std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(bytes));
  }
  // The size the guarded block was asked for, from its header.
  static uint32_t BlockSize(const void* user) {
    uint32_t size = 0;
    // The header starts 40 bytes before the user pointer and holds the requested size as 32 bits
    // at offset 8. A change to that header layout must be followed here.
    std::memcpy(&size, static_cast<const uint8_t*>(user) - 40 + 8, sizeof size);
    return size;
  }

  WCHAR path_[32] = u"C:\\backup_script.xml";
  MainContext context_;
};

TEST_F(ScriptIntakeTest, ReadsTheWholeFileAndDeletesIt) {
  const struct {
    size_t bytes;
    uint32_t buffer;
  } cases[] = {{100000, 116384}, {1000, 65536}, {0, 65536}, {1, 65536}};
  for (const auto& c : cases) {
    WriteScript(c.bytes);
    ASSERT_EQ(ScriptIntake(&context_), IntakeResult::Loaded) << c.bytes;
    ASSERT_NE(ScriptText, nullptr);
    EXPECT_EQ(BlockSize(ScriptText), c.buffer) << c.bytes;
    EXPECT_EQ(ScriptTextLength, c.bytes);
    if (c.bytes > 0) {
      EXPECT_EQ(ScriptText[0], 'a');
      // The letters repeat every 26 bytes, so the last one shows that the end of the file arrived:
      // for 1000 bytes, 999 % 26 is 11, an 'l'.
      EXPECT_EQ(ScriptText[c.bytes - 1], 'a' + (c.bytes - 1) % 26);
    }
    EXPECT_EQ(ScriptText[c.bytes], 0) << "a UTF-16 NUL follows the text";
    EXPECT_EQ(ScriptText[c.bytes + 1], 0);
    EXPECT_FALSE(std::filesystem::exists(HostFile())) << c.bytes << ": the script file is deleted";
    ReleaseText();
  }
}

TEST_F(ScriptIntakeTest, AScriptBeyond16MibIsReadAsNothing) {
  WriteScript((16u << 20) + 1);
  ASSERT_EQ(ScriptIntake(&context_), IntakeResult::Loaded);
  EXPECT_EQ(BlockSize(ScriptText), 65536u);
  EXPECT_EQ(ScriptTextLength, 0u);
  EXPECT_EQ(ScriptText[0], 0);
  EXPECT_EQ(ScriptText[1], 0);
  EXPECT_FALSE(std::filesystem::exists(HostFile()));
}

TEST_F(ScriptIntakeTest, AMissingScriptIsNotOpened) {
  EXPECT_EQ(ScriptIntake(&context_), IntakeResult::NotOpened);
  EXPECT_EQ(ScriptText, nullptr);
}

TEST_F(ScriptIntakeTest, AScriptThatCannotBeReadGivesAnEmptyText) {
  WriteScript(500);
  // Only the read fails, not the open, so the result is still Loaded, unlike for a missing file.
  ASSERT_TRUE(zeltest::AddFault(*ntsim::AttachedMachine(), "read \\??\\C:\\backup_script.xml status=0xC000009C"));
  ASSERT_EQ(ScriptIntake(&context_), IntakeResult::Loaded);
  EXPECT_EQ(ScriptTextLength, 0u);
  EXPECT_EQ(ScriptText[0], 0);
  EXPECT_EQ(ScriptText[1], 0);
  EXPECT_FALSE(std::filesystem::exists(HostFile()));
}

TEST_F(ScriptIntakeTest, FormsTheNtPathOfTheScript) {
  WCHAR out[kScriptNtPathChars];
  FormScriptNtPath(out, u"C:\\backup_script.xml");
  EXPECT_EQ(std::u16string(out), u"\\??\\C:\\backup_script.xml");
  // The longest path the argument block can hold still fits.
  std::u16string longest(259, u'p');
  // The prefix adds 4 characters to the 259, and with the terminator the array needs room for 264.
  FormScriptNtPath(out, longest.c_str());
  EXPECT_EQ(std::u16string(out), u"\\??\\" + longest);
}

}  // namespace
