/*
 * Checks how the boot program finds its command line in the registry's BootExecute value. The
 * first group hands FindCommandLineEntry buffers built in memory; the second stores values of
 * chosen sizes in the attached simulated machine and reads them back through ReadBootExecute. Both
 * use a zeroed buffer of kBootExecuteBufferBytes, whose last characters lie beyond the
 * kBootExecuteBytes that a read may fill and serve as terminators.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/app/boot_execute.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

// A BootExecute buffer as the program holds it: zero-filled, two spare zero characters.
std::vector<WCHAR> Buffer(const std::vector<std::u16string>& entries) {
  std::vector<WCHAR> buffer(kBootExecuteBufferBytes / sizeof(WCHAR), 0);
  size_t at = 0;
  for (const std::u16string& e : entries) {
    std::copy(e.begin(), e.end(), buffer.begin() + static_cast<long>(at));
    // The step past an entry leaves one zero as its terminator. An empty entry adds just that
    // zero: after the 19 characters of "autocheck autochk *" and their zero it takes index 20, and
    // the next entry starts at 21.
    at += e.size() + 1;
  }
  return buffer;
}

TEST(FindCommandLineEntryTest, TakesTheFirstEntryNamedAfterTheProgram) {
  // The table fixes the match as a prefix test from the first character that ignores case:
  // "sorquentfoo" and "SorQuent" match, "sorquen" is too short, and a leading space spoils the
  // match.
  const struct {
    std::vector<std::u16string> entries;
    int expected;  // index of the chosen entry, -1 for none
  } cases[] = {
      {{u"autocheck autochk *", u"SORQUENT --qb --write_files=C:\\backup_script.xml E:"}, 1},
      {{u"sorquentfoo --qb"}, 0},
      {{u"sorquent.exe --qb"}, 0},
      {{u"SorQuent"}, 0},
      {{u"sorq"}, -1},
      {{u"sorquen"}, -1},
      {{u" sorquent"}, -1},
      {{u"autocheck autochk *"}, -1},
      {{}, -1},
      {{u"a", u"sorquent 1", u"sorquent 2"}, 1},
      // The walk stops at the first empty entry.
      {{u"autocheck autochk *", u"", u"sorquent --qb"}, -1},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> buffer = Buffer(c.entries);
    const WCHAR* found = FindCommandLineEntry(buffer.data());
    if (c.expected < 0) {
      EXPECT_EQ(found, nullptr) << "entries " << c.entries.size();
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(std::u16string(found), c.entries[static_cast<size_t>(c.expected)]);
    }
  }
}

TEST(FindCommandLineEntryTest, AnEntryCutAtTheBufferEndStaysInside) {
  // One entry filling the whole 8 KiB read: the spare zero characters end the walk.
  std::vector<WCHAR> buffer(kBootExecuteBufferBytes / sizeof(WCHAR), 0);
  std::fill(buffer.begin(), buffer.begin() + kBootExecuteBytes / sizeof(WCHAR), u'x');
  EXPECT_EQ(FindCommandLineEntry(buffer.data()), nullptr);
  // A short "sorq" right at the end of the read compares only up to its terminator.
  const std::u16string tail = u"sorq";
  // With 8192 bytes the four letters land at 4092 to 4095, and the zero set at 4091 makes them an
  // entry of their own. Their terminator is the first spare character, 4096.
  std::copy(tail.begin(), tail.end(), buffer.begin() + (kBootExecuteBytes / 2 - 4));
  buffer[kBootExecuteBytes / 2 - 5] = 0;
  EXPECT_EQ(FindCommandLineEntry(buffer.data()), nullptr);
}

class ReadBootExecuteTest : public AttachedMachineTest {
 protected:
  void SetValue(std::vector<uint8_t> data) {
    ntsim::RegValue value;
    value.key = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    value.name = "BootExecute";
    value.type = ntsim::kRegMultiSz;
    value.data = std::move(data);
    std::string error;
    ASSERT_TRUE(ntsim::AttachedMachine()->RegSet(value, error)) << error;
  }
  static std::vector<uint8_t> MultiSzOfBytes(size_t bytes) {
    // One entry of 'x' with its terminator and the final terminator.
    std::vector<uint8_t> data(bytes, 0);
    // Sets only the low bytes, as UTF-16LE needs. With 40 bytes, i runs from 0 to 34 for 18
    // characters, and the last 4 bytes stay zero as the two terminators. Adding 4 to i, not
    // subtracting it from bytes, keeps a size of 0 from wrapping.
    for (size_t i = 0; i + 4 < bytes; i += 2) data[i] = 'x';
    return data;
  }
};

TEST_F(ReadBootExecuteTest, OnlyAMissingOrEmptyValueMeansARescueDisc) {
  const struct {
    const char* what;
    int bytes;  // -1: no value at all
    BootExecuteResult result;
  } cases[] = {
      {"missing", -1, BootExecuteResult::Unreadable},
      {"empty", 0, BootExecuteResult::Unreadable},
      {"small", 40, BootExecuteResult::Read},
      {"8,192 bytes", 8192, BootExecuteResult::Read},
      {"8,228 bytes, cut to the buffer", 8228, BootExecuteResult::Read},
      {"8,230 bytes", 8230, BootExecuteResult::TooLarge},
      {"9 KiB", 9216, BootExecuteResult::TooLarge},
      {"64 KiB", 65536, BootExecuteResult::TooLarge},
  };
  for (const auto& c : cases) {
    if (c.bytes < 0) {
      ntsim::AttachedMachine()->RegDelete(
          "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute");
    } else {
      SetValue(MultiSzOfBytes(static_cast<size_t>(c.bytes)));
    }
    // A new zeroed buffer for each case, so a nonzero spare character can only come from this
    // read.
    std::vector<WCHAR> buffer(kBootExecuteBufferBytes / sizeof(WCHAR), 0);
    EXPECT_EQ(ReadBootExecute(buffer.data()), c.result) << c.what;
    EXPECT_EQ(buffer[kBootExecuteBytes / 2], 0) << c.what << ": nothing beyond the 8 KiB read";
    EXPECT_EQ(buffer[kBootExecuteBytes / 2 + 1], 0) << c.what;
  }
}

TEST_F(ReadBootExecuteTest, ReadsTheDefaultMachinesEntries) {
  std::vector<WCHAR> buffer(kBootExecuteBufferBytes / sizeof(WCHAR), 0);
  ASSERT_EQ(ReadBootExecute(buffer.data()), BootExecuteResult::Read);
  EXPECT_EQ(std::u16string(buffer.data()), u"autocheck autochk *");
  EXPECT_EQ(FindCommandLineEntry(buffer.data()), nullptr);
}

TEST_F(ReadBootExecuteTest, ARescueStartCannotReadTheValue) {
  ntsim::SetRescue(true);
  std::vector<WCHAR> buffer(kBootExecuteBufferBytes / sizeof(WCHAR), 0);
  EXPECT_EQ(ReadBootExecute(buffer.data()), BootExecuteResult::Unreadable);
  // EXPECT_EQ goes on after a mismatch, so the rescue setting is taken back even when the check
  // above fails.
  ntsim::SetRescue(false);
}

}  // namespace
