// Start-up runs that must end with a word rather than hang or end silently: a rescue start
// that can neither read a key nor reboot, and jobs whose command line cannot be taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/test_scripts.h"
#include "tests/support/scratch_machine.h"

namespace {

using zeltest::RunResult;
using zeltest::ScratchMachine;

const char kScriptFile[] = "backup_script.xml";
const std::string kBackupEntry = "sorquent --qb --write_files=\"C:\\backup_script.xml\" E:";

struct StartupCase {
  const char* name;
  std::vector<std::string> bootExecute;
  std::vector<std::string> faults;
  bool rescue;
  int exitStatus;
  std::string screen;  // the whole boot screen
};

class StartupReliability : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupReliability, EndsWithAWordAndKeepsTheScript) {
  const StartupCase& c = GetParam();
  ScratchMachine m;
  m.SetBootExecute(c.bootExecute);
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  for (const std::string& rule : c.faults) m.AddFault(rule);
  RunResult r = m.Boot("Enter", {.rescue = c.rescue});
  EXPECT_EQ(r.exitStatus, c.exitStatus) << r.out;
  EXPECT_EQ(m.Screen(), c.screen);
  EXPECT_TRUE(m.Exists('C', kScriptFile)) << "the job was not run; its script stays";
}

std::string Entry(const std::string& scriptPath, int extraArguments) {
  std::string entry = "sorquent --qb --write_files=\"" + scriptPath + "\" E:";
  for (int i = 0; i < extraArguments; ++i) entry += " x";
  return entry;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupReliability,
    ::testing::Values(
        // No keyboard: the backup-set search waits for an answer that never comes.
        StartupCase{"RescueWithoutKeyboardOrReboot", {kBackupEntry},
                    {"open \\Device\\KeyboardClass* status=STATUS_ACCESS_DENIED", "shutdown * status=0xC0000022"},
                    true, 20,
                    "\nZELMORAN System Backup\nRestore mode\n\nGetting drive layout information, please wait...\n"
                    "Looking for backup files, please wait...\n"
                    "The first backup file was not found on this CD.\n"
                    "Please insert disk 1 into your drive\n"
                    "Press Esc to exit or any other key to try again.\n"
                    "No keyboard\n"},
        StartupCase{"BootExecuteTooLong", {kBackupEntry, std::string(4500, 'x')}, {}, false, 0,
                    "BootExecute value too long, job not run\n"},
        // 232 characters of script path take the argument text beyond its 260 characters.
        StartupCase{"ScriptPathTooLong", {Entry("C:\\" + std::string(229, 'p'), 0)}, {}, false, 0,
                    "Command line too long\n"},
        // 130 arguments: one more than the argument block has slots for.
        StartupCase{"TooManyArguments", {Entry("C:\\backup_script.xml", 126)}, {}, false, 0,
                    "Command line too long\n"}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

}  // namespace
