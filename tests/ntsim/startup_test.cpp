// The start-up of a native program: ntsim_main's main() with the machine
// named by the environment, as `ntsim run` and `ntsim boot` start it.
#include "tests/ntsim/nt_calls.h"
#include "tests/support/run_program.h"

namespace {

// Runs the probe with these environment variables only (and no terminal on standard input).
zeltest::RunResult RunProbe(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  // The program's own path goes first, as argv[0]; the caller's arguments follow it.
  std::vector<std::string> argv{zeltest::ProbePath()};
  argv.insert(argv.end(), args.begin(), args.end());
  zeltest::RunOptions options;
  // Only a pointer is handed over. The callers pass temporaries, which live until RunProbe
  // returns, and the program has ended by then.
  options.environment = &env;
  return zeltest::RunProgram(argv, options);
}

class StartupTest : public MachineTest {
 protected:
  // One NAME=value entry that points the probe at this fixture's machine folder.
  std::string MachineVar() const { return std::string(ntsim::kEnvMachine) + "=" + dir_; }
};

// NTSIM_CMDLINE must arrive character for character, quotes included. When the line is built from
// the arguments instead, only the one with a space in it gets quotes.
TEST_F(StartupTest, TheGivenCommandLineReachesTheProgram) {
  zeltest::RunResult run = RunProbe({MachineVar(), "NTSIM_CMDLINE=sorquent --qb --write_files=\"C:\\a b.xml\" E:"}, {});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "zelprobe sees: sorquent --qb --write_files=\"C:\\a b.xml\" E:\n");
  // Without it the arguments are joined behind the program's name.
  run = RunProbe({MachineVar()}, {"--opt", "two words"});
  EXPECT_EQ(run.out, "zelprobe sees: zelprobe --opt \"two words\"\n");
}

TEST_F(StartupTest, EndingsGiveTheirExitCodes) {
  // The last word of the command line picks how the probe ends, and keys is the key script, left
  // out of the environment when empty. A single Esc gives two key lines before the script runs
  // out.
  struct Case {
    std::string keys;
    std::string last;
    int exitStatus;
    std::string outTail;
  } cases[] = {
      {"", "reboot", ntsim::kExitRestart, ""},
      {"", "trap", ntsim::kExitFault, ""},
      {"Esc", "keys", ntsim::kExitKeysExhausted, "zelprobe key 0x00000001\nzelprobe key 0x00000001\n"},
      {"", "keys", ntsim::kExitKeysExhausted, ""},
      {"", "plain", ntsim::kExitEnded, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env{MachineVar(), "NTSIM_CMDLINE=probe " + c.last};
    if (!c.keys.empty()) env.push_back(std::string(ntsim::kEnvKeys) + "=" + c.keys);
    zeltest::RunResult run = RunProbe(env, {});
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.last << ": " << run.err;
    std::string head = "zelprobe sees: probe " + c.last + "\n";
    // The whole output is compared, so an unexpected extra line fails as well.
    EXPECT_EQ(run.out, head + c.outTail) << c.last;
  }
  // Asked in the test's own process: the reboot of the first row must still be on record after the
  // four later runs.
  EXPECT_EQ(ntsim::AttachedMachine()->Power(), ntsim::PowerAction::Reboot);
}

// No machine named, a folder that does not exist and an unknown key name all give kExitError. For
// the first and last the error text must also point to the setting at fault.
TEST_F(StartupTest, BadSettingsAreUsageErrors) {
  zeltest::RunResult run = RunProbe({}, {});
  EXPECT_EQ(run.exitStatus, ntsim::kExitError);
  EXPECT_NE(run.err.find("NTSIM_MACHINE"), std::string::npos) << run.err;
  run = RunProbe({std::string(ntsim::kEnvMachine) + "=" + dir_ + "/missing"}, {});
  EXPECT_EQ(run.exitStatus, ntsim::kExitError);
  run = RunProbe({MachineVar(), std::string(ntsim::kEnvKeys) + "=NoSuchKeyName+"}, {});
  EXPECT_EQ(run.exitStatus, ntsim::kExitError);
  EXPECT_NE(run.err.find("key script"), std::string::npos) << run.err;
}

}  // namespace
