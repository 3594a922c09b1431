// From the user's choice to the finished job, without windows: a backup confirmed with Yes through
// Script and Drosmet, the restart, `ntsim boot` running it; then a restore scheduled the same way.
#include <gtest/gtest.h>

#include "tests/frontend/boot_execute_lists.h"
#include "tests/frontend/reference_scripts.h"
#include "tests/support/run_program.h"

namespace {

using namespace frontendtest;

using zeltest::RunResult;

// The front end's scheduling program under `ntsim win32`, output and errors joined.
RunResult Win32(const win32test::Win32Machine& m, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"win32", m.Dir(), "--", SCHEDULE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return zeltest::RunNtsim(argv, {.joinOutput = true});
}

TEST(ScriptRoad, BackupScheduledRunsAtTheNextStartThenARestoreIsScheduled) {
  win32test::Win32Machine m;
  RunResult r = Win32(m, {"yes", "backup", "E:\\", "C:\\", "D:\\"});
  ASSERT_EQ(r.exitStatus, 10) << r.out;
  EXPECT_NE(r.out.find("asked for a restart"), std::string::npos) << r.out;
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", BackupCommand(u"E:")}));

  r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Backup creation completed successfully."), std::string::npos) << r.out;
  EXPECT_TRUE(m.Exists('E', "BackupData.001.xbk"));
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));

  // Confirmed with No: scheduled, the front end ends, no restart.
  r = Win32(m, {"no", "restore", "E:\\BackupData.001.xbk", "C:\\", "C:\\", "D:\\", "D:\\"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", RestoreCommand()}));
  EXPECT_EQ(m.ReadFile('C', "backup_script.xml"),
            RestoreScript(u"E:\\BackupData.001.xbk", {u"C:\\", u"C:\\", u"D:\\", u"D:\\"}));
}

}  // namespace
