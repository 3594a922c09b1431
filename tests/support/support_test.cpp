// The support library's own promises that the other tests lean on: the runner never waits for
// ever and reports what the child did, the failure loop stops where it must, and the job-script
// tools name the real cause when a script cannot be written.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/failure_loop.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tools/jobscript/job_script.h"

namespace {

// Each case takes its own way through the writer: a plain success, a parent folder that does not
// exist, which the writer must not create, and a device that refuses the data. The whole message
// is compared, so a change to its wording or its final newline fails here.
TEST(JobScriptFile, AFailedWriteNamesItsCause) {
  zeltest::ScratchFolder folder;
  struct {
    std::string path;
    const char* cause;  // in the message; nullptr: written
  } cases[] = {{folder / "job.xml", nullptr},
               {folder / "missing/job.xml", "No such file or directory"},
               {"/dev/full", "No space left on device"}};  // the stream fails only when it is closed
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    const int result = jobscript::WriteJobFile("tool", c.path.c_str(), jobscript::Job{});
    const std::string message = testing::internal::GetCapturedStderr();
    if (c.cause == nullptr) {
      EXPECT_EQ(result, 0) << message;
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(message, "tool: cannot write " + c.path + ": " + c.cause + "\n");
    }
  }
}

// The same child runs with separate and with joined outputs. Joined, "out" must come before "err",
// since the shell writes them one after the other into a single pipe. Status 3 cannot be mistaken
// for success or for the -1 of a failed run.
TEST(RunProgram, ReportsTheExitStatusAndTheOutputs) {
  struct {
    bool join;
    const char* out;
    const char* err;
  } cases[] = {{false, "out\n", "err\n"}, {true, "out\nerr\n", ""}};
  for (const auto& c : cases) {
    zeltest::RunOptions options;
    options.joinOutput = c.join;
    const zeltest::RunResult r = zeltest::RunProgram({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, options);
    EXPECT_EQ(r.exitStatus, 3);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// HOME is not in the list, so the echo gives "1:" with nothing after the colon. cat then ends only
// because its input is /dev/null; an inherited terminal could keep it waiting until the time
// limit.
TEST(RunProgram, GivesOnlyTheEnvironmentItIsToldAndNoInput) {
  const std::vector<std::string> environment = {"ZELTEST_ONLY=1"};
  zeltest::RunOptions options;
  options.environment = &environment;
  const zeltest::RunResult r = zeltest::RunProgram({"/bin/sh", "-c", "echo \"$ZELTEST_ONLY:$HOME\"; cat"}, options);
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "1:\n");
}

// Both failures leave the status at -1, so only the text in err tells them apart. The sleep of 30
// s far outlasts the limit of 1 s, which keeps the kill certain on a slow host.
TEST(RunProgram, KillsAChildThatOutlivesItsTimeAndSaysWhyItCouldNotStart) {
  zeltest::RunOptions options;
  options.timeoutSeconds = 1;
  const zeltest::RunResult slow = zeltest::RunProgram({"/bin/sleep", "30"}, options);
  EXPECT_EQ(slow.exitStatus, -1);
  EXPECT_NE(slow.err.find("killed after 1 s"), std::string::npos) << slow.err;

  const zeltest::RunResult missing = zeltest::RunProgram({"/nonexistent/program"});
  EXPECT_EQ(missing.exitStatus, -1);
  EXPECT_NE(missing.err.find("cannot start /nonexistent/program"), std::string::npos) << missing.err;
}

TEST(FailureLoop, StopsAfterTheFirstRunThatNoLongerReachesItsCall) {
  std::vector<int> seen;
  // Runs 1 to 3 return true and run 4 returns false, so the loop ends at 4, well below its limit
  // of 10.
  EXPECT_EQ(zeltest::ForEachFailingCall(10, [&](int n) {
              seen.push_back(n);
              return n < 4;
            }),
            4);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  // When every run up to the limit of 3 returns true, the result is 4, one past the limit.
  EXPECT_EQ(zeltest::ForEachFailingCall(3, [](int) { return true; }), 4);
}

TEST(FailureLoop, FindsEveryCorruptionTextAndNothingElse) {
  EXPECT_EQ(zeltest::CorruptionText("Backup in progress...\nERROR: MFS structure was corrupted.\n"),
            "MFS structure was corrupted.");
  // The text must be found without a newline after it, too.
  EXPECT_EQ(zeltest::CorruptionText("ERROR: Compressed block was corrupted."), "Compressed block was corrupted.");
  // An ERROR line about something else counts as no corruption and gives an empty text.
  EXPECT_EQ(zeltest::CorruptionText("ERROR: Failed to allocate memory.\nBackup failed\n"), "");
  EXPECT_FALSE(zeltest::AllocationFailed({"1 open \\??\\C: status=0x00000000"}));
  EXPECT_TRUE(zeltest::AllocationFailed({"7 alloc fail size=0x20"}));
}

}  // namespace
