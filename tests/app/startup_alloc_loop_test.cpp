// Failure loops over the start-up and the script intake: for N = 1, 2, 3, ... the Nth heap
// allocation of the scheduled run fails, until a run no longer reaches an Nth allocation.
// Every run must end through one of the two endings with its exact prompt, never in a fault,
// must treat the script file as a run that got that far does, and must not claim corruption.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/test_scripts.h"
#include "tests/support/failure_loop.h"
#include "tests/support/machine_logs.h"
#include "tests/support/scratch_machine.h"

namespace {

using zeltest::RunResult;
using zeltest::ScratchMachine;

constexpr int kEnded = 0;
constexpr int kRestart = 10;
constexpr int kMostAllocations = 2000;  // a loop never runs away

const char kScriptFile[] = "backup_script.xml";
const std::string kContinueLine = "Press any key to continue loading system\n";
const std::string kRemoveFromRecorder = "Please, remove disk from the recorder\n";
const std::string kRebootPrompt =
    "\n\n"
    "Please, remove disk from the CD/DVD drive\n"
    "Press any key to reboot system\n";
const std::string kRebootLine = "Press any key to reboot system\n";
// Backup mode has named the hard-disk target: from here its continue ending names no recorder.
const std::string kTargetNamed = "to Partition E:\n";

struct Job {
  const char* name;
  std::vector<uint8_t> script;
  std::string entry;
  std::string keys;
  int exitStatus;       // of the run without a fault
  std::string screen;   // ... and its whole screen
};

std::vector<Job> Jobs() {
  return {
      {"backup left at the confirmation", apptest::PartitionBackupScript(),
       "sorquent --qb --write_files=\"C:\\backup_script.xml\" E:", "Esc Enter", kEnded,
       "\nZELMORAN System Backup\nBackup mode\n\n"
       "Getting drive layout information, please wait...\n"
       "This program will backup previously selected partition(s) to Partition E:\n"
       "Press Esc to exit or any other key to continue\n" +
           kContinueLine},
      // The scripted archive does not exist on the default machine; it would lie on a hard disk.
      {"restore", apptest::RestoreScript(), "sorquent --qb --write_files=\"C:\\backup_script.xml\"", "Enter",
       kRestart,
       "\nZELMORAN System Backup\nRestore mode\n\nGetting drive layout information, please wait...\n"
       "Restoring from E:\\BackupData.001.xbk\n"
       "\n\rERROR: \"E:\\BackupData.001.xbk\": Cannot open backup file!\n\rRestore failed\n\n\n" +
           kRebootLine},
  };
}

using zeltest::EndsWith;

std::string Describe(int n, const RunResult& r, const std::string& screen) {
  return "allocation " + std::to_string(n) + " failing: exit " + std::to_string(r.exitStatus) + "\n" + r.out +
         "\nscreen:\n" + screen;
}

// The ending a faulted run took, checked against what the program had reached.
void ExpectAnEnding(int n, const RunResult& r, const std::string& screen) {
  SCOPED_TRACE(Describe(n, r, screen));
  ASSERT_TRUE(r.exitStatus == kEnded || r.exitStatus == kRestart);
  if (r.exitStatus == kRestart) {
    // A restore asks for the disc unless the survey showed its backup files on a hard disk.
    EXPECT_TRUE(EndsWith(screen, kRebootPrompt) ||
                (screen.find("Restoring from E:") != std::string::npos && EndsWith(screen, "\n\n" + kRebootLine)));
    return;
  }
  // A continue ending before the script was loaded prompts nothing at all.
  if (screen.empty()) return;
  EXPECT_TRUE(EndsWith(screen, kContinueLine));
  const bool recorderLine = EndsWith(screen, kRemoveFromRecorder + kContinueLine);
  EXPECT_EQ(recorderLine, screen.find(kTargetNamed) == std::string::npos);
  EXPECT_EQ(zeltest::CorruptionText(screen), "");
}

TEST(StartupAllocLoop, EveryFailingAllocationEndsThroughAnEnding) {
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.name);
    const int last = zeltest::ForEachFailingCall(kMostAllocations, [&](int n) {
      ScratchMachine m;
      m.SetBootExecute({"autocheck autochk *", job.entry});
      m.WriteFile('C', kScriptFile, job.script);
      m.AddFault("alloc * nth=" + std::to_string(n));
      const RunResult r = m.Boot(job.keys);
      const std::string screen = m.Screen();
      const std::vector<std::string> events = m.Events();
      if (!zeltest::AllocationFailed(events)) {
        // The run made fewer than n allocations: it is the run without a fault.
        EXPECT_EQ(r.exitStatus, job.exitStatus) << Describe(n, r, screen);
        EXPECT_EQ(screen, job.screen);
        EXPECT_FALSE(m.Exists('C', kScriptFile));
        return false;
      }
      ExpectAnEnding(n, r, screen);
      // The file stays only when the run failed before it named the script; once the
      // program has touched it, every ending deletes it.
      if (m.Exists('C', kScriptFile)) {
        EXPECT_EQ(screen, "") << "allocation " << n;
        EXPECT_EQ(zeltest::FindEvent(events, {"\\??\\C:\\backup_script.xml"}), -1) << "allocation " << n;
      }
      return true;
    });
    EXPECT_LT(last, kMostAllocations);
    // The intake alone allocates the BootExecute buffer, the argument block, the context and the text.
    EXPECT_GT(last, 4);
  }
}

}  // namespace
