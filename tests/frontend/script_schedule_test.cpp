// ScheduleBackup and ScheduleRestore: the BootExecute lists they make and the ones they refuse.
#include <gtest/gtest.h>

#include "frontend/script_schedule.h"
#include "tests/frontend/boot_execute_lists.h"

namespace {

using namespace frontendtest;
using win32test::Win32Machine;

const char kPath[] = "C:\\backup_script.xml";
const std::u16string kCmd = BackupCommand(u"E:");

TEST(ScriptSchedule, TheEntryIsReplacedOrAppended) {
  struct Case {
    const char* name;
    std::optional<Entries> before;  // nullopt: no value
    Entries after;
  };
  const Case cases[] = {
      {"the machine's own list", Entries{u"autocheck autochk *"}, {u"autocheck autochk *", kCmd}},
      {"no entry of the program", Entries{u"a", u"b"}, {u"a", u"b", kCmd}},
      {"an entry in another case", Entries{u"autocheck autochk *", u"Sorquent --old"},
       {u"autocheck autochk *", kCmd}},
      {"two matches", Entries{u"sorquent one", u"x", u"SORQUENT two"}, {kCmd, u"x", u"SORQUENT two"}},
      {"an empty list", Entries{}, {kCmd}},
      {"no value", std::nullopt, {kCmd}},
      {"text outside the ANSI page", Entries{u"chk \u03A9\u4E2D"}, {u"chk \u03A9\u4E2D", kCmd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Machine m;
    if (c.before) SetBootExecute(m, *c.before);
    else m.DeleteBootExecute();
    ASSERT_TRUE(ScheduleBackup(kPath, "E:\\"));
    EXPECT_EQ(BootExecute(m), c.after);
  }
}

TEST(ScriptSchedule, ASecondJobReplacesTheEntryInPlace) {
  Win32Machine m;
  SetBootExecute(m, {u"autocheck autochk *", u"other"});
  ASSERT_TRUE(ScheduleBackup(kPath, "E:\\"));
  ASSERT_TRUE(ScheduleBackup(kPath, "F:\\"));
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", u"other", BackupCommand(u"F:")}));
  ASSERT_TRUE(ScheduleRestore(kPath));
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", u"other", RestoreCommand()}));
  // Data after the last NUL are not an entry; the list is written whole, each entry and one more NUL.
  SetBootExecuteData(m, zeltest::Utf16Bytes(std::u16string(u"a\0cut", 5)));
  ASSERT_TRUE(ScheduleRestore(kPath));
  EXPECT_EQ(BootExecuteData(m), zeltest::Utf16Bytes(u"a" + std::u16string(1, u'\0') + RestoreCommand() +
                                                      std::u16string(2, u'\0')));
}

TEST(ScriptSchedule, AListBeyondWhatTheNativeProgramReadsIsRefused) {
  // The new data: filler, its NUL, the command, its NUL, the final NUL.
  const size_t fixed = (kCmd.size() + 3) * 2;
  for (size_t fillerUnits : {(8192 - fixed) / 2, (8192 - fixed) / 2 + 1}) {
    bool fits = fillerUnits * 2 + fixed <= 8192;
    SCOPED_TRACE(fits ? "exactly 8192 bytes" : "two bytes more");
    Win32Machine m;
    const Entries before{std::u16string(fillerUnits, u'x')};
    SetBootExecute(m, before);
    m.WriteFile('C', "backup_script.xml", {'j', 'o', 'b'});
    EXPECT_EQ(ScheduleBackup(kPath, "E:\\"), fits);
    if (fits) {
      EXPECT_EQ(BootExecuteData(m)->size(), 8192u);
      EXPECT_TRUE(m.Exists('C', "backup_script.xml"));
    } else {
      // The list stays, and no script is left to run unscheduled.
      EXPECT_EQ(BootExecute(m), before);
      EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
    }
  }
}

TEST(ScriptSchedule, WithoutAMachineNothingIsScheduled) {
  EXPECT_FALSE(ScheduleBackup(kPath, "E:\\"));
  EXPECT_FALSE(ScheduleRestore(kPath));
}

}  // namespace
