// From the user's choice to the finished job, without windows: a backup confirmed with Yes through
// Script and Drosmet, the restart, `ntsim boot` running it; then a restore scheduled the same way.
#include <gtest/gtest.h>

#include "tests/frontend/boot_execute_lists.h"
#include "tests/frontend/reference_scripts.h"

namespace {

using namespace frontendtest;

apptest::RunResult Win32(const win32test::Win32Machine& m, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {NTSIM_EXE, "win32", m.Dir(), "--", SCHEDULE_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return apptest::RunProgram(argv);
}

TEST(ScriptRoad, BackupScheduledRunsAtTheNextStartThenARestoreIsScheduled) {
  win32test::Win32Machine m;
  apptest::RunResult r = Win32(m, {"yes", "backup", "E:\\", "C:\\", "D:\\"});
  ASSERT_EQ(r.exitStatus, 10) << r.output;
  EXPECT_NE(r.output.find("asked for a restart"), std::string::npos) << r.output;
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", BackupCommand(u"E:")}));

  r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_NE(r.output.find("Backup creation completed successfully."), std::string::npos) << r.output;
  EXPECT_TRUE(m.HostFileExists('E', "BackupData.001.xbk"));
  EXPECT_FALSE(m.HostFileExists('C', "backup_script.xml"));

  // Confirmed with No: scheduled, the front end ends, no restart.
  r = Win32(m, {"no", "restore", "E:\\BackupData.001.xbk", "C:\\", "C:\\", "D:\\", "D:\\"});
  ASSERT_EQ(r.exitStatus, 0) << r.output;
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", RestoreCommand()}));
  EXPECT_EQ(m.ReadHostFile('C', "backup_script.xml"),
            RestoreScript(u"E:\\BackupData.001.xbk", {u"C:\\", u"C:\\", u"D:\\", u"D:\\"}));
}

}  // namespace
