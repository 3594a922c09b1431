// From the user's choice to the finished job: without windows, a backup confirmed with Yes through
// Script and Drosmet, the restart, `ntsim boot` running it, then a restore scheduled the same way;
// and with the windows of the program itself.
#include <gtest/gtest.h>

#include "tests/frontend/boot_execute_lists.h"
#include "tests/frontend/pelquin_install.h"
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

// The partition backup scheduled onto E: is what the next start does.
void BootRunsTheBackupOntoE(win32test::Win32Machine& m) {
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", BackupCommand(u"E:")}));
  RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(r.out.find("Backup creation completed successfully."), std::string::npos) << r.out;
  EXPECT_TRUE(m.Exists('E', "BackupData.001.xbk"));
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
}

TEST(ScriptRoad, BackupScheduledRunsAtTheNextStartThenARestoreIsScheduled) {
  win32test::Win32Machine m;
  RunResult r = Win32(m, {"yes", "backup", "E:\\", "C:\\", "D:\\"});
  ASSERT_EQ(r.exitStatus, 10) << r.out;
  EXPECT_NE(r.out.find("asked for a restart"), std::string::npos) << r.out;
  ASSERT_NO_FATAL_FAILURE(BootRunsTheBackupOntoE(m));

  // Confirmed with No: scheduled, the front end ends, no restart.
  r = Win32(m, {"no", "restore", "E:\\BackupData.001.xbk", "C:\\", "C:\\", "D:\\", "D:\\"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", RestoreCommand()}));
  EXPECT_EQ(m.ReadFile('C', "backup_script.xml"),
            RestoreScript(u"E:\\BackupData.001.xbk", {u"C:\\", u"C:\\", u"D:\\", u"D:\\"}));
}

// The same road with windows: Pelquin started on the machine, the backup wizard driven with the
// mouse and keys (C: and D: ticked, E: picked, confirmed with No), then the next start runs it.
TEST(WindowsRoad, TheWizardsBackupOfCAndDRunsAtTheNextStartOntoE) {
  win32test::Win32Machine m;
  InstallPelquin(m);
  RunResult r = RunPelquinUser(m, {"backup", "C:\\,D:\\", "E:\\", "no"});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  for (const char* line : {"ticked C:\\", "ticked D:\\", "destination E:\\ (", "Finish enabled",
                           "The backup will image the partitions C:\\, D:\\.\\r", "answered No",
                           "FrontEndMain returned 0"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("asked for a restart"), std::string::npos) << r.out;
  ASSERT_NO_FATAL_FAILURE(BootRunsTheBackupOntoE(m));
}

}  // namespace
