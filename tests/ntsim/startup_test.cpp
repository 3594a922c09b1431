// The start-up of a native program: ntsim_main's main() with the machine
// named by the environment, as `ntsim run` and `ntsim boot` start it.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ntsim/support.h"

namespace {

struct ProbeRun {
  int exitCode = -1;
  std::string out, err;
};

// Runs the probe with these environment variables only (and no terminal on standard input).
ProbeRun RunProbe(const std::vector<std::string>& env, const std::vector<std::string>& args) {
  ProbeRun run;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    std::vector<char*> argv{const_cast<char*>(NTSIM_PROBE)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(NTSIM_PROBE, argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  for (int open = 2; open > 0;) {
    if (poll(fds, 2, 30000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class StartupTest : public MachineTest {
 protected:
  std::string MachineVar() const { return std::string(ntsim::kEnvMachine) + "=" + dir_; }
};

TEST_F(StartupTest, TheGivenCommandLineReachesTheProgram) {
  ProbeRun run = RunProbe({MachineVar(), "NTSIM_CMDLINE=sorquent --qb --write_files=\"C:\\a b.xml\" E:"}, {});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "command line: sorquent --qb --write_files=\"C:\\a b.xml\" E:\n");
  // Without it the arguments are joined behind the program's name.
  run = RunProbe({MachineVar()}, {"--opt", "two words"});
  EXPECT_EQ(run.out, "command line: ntsim_probe --opt \"two words\"\n");
}

TEST_F(StartupTest, EndingsGiveTheirExitCodes) {
  struct Case {
    std::string keys;
    std::string last;
    int exitCode;
    std::string outTail;
  } cases[] = {
      {"", "reboot", ntsim::kExitRestart, ""},
      {"", "trap", ntsim::kExitFault, ""},
      {"Esc", "keys", ntsim::kExitKeysExhausted, "key 0x1\nkey 0x1\n"},
      {"", "keys", ntsim::kExitKeysExhausted, ""},
      {"", "plain", ntsim::kExitEnded, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env{MachineVar(), "NTSIM_CMDLINE=probe " + c.last};
    if (!c.keys.empty()) env.push_back(std::string(ntsim::kEnvKeys) + "=" + c.keys);
    ProbeRun run = RunProbe(env, {});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.last << ": " << run.err;
    std::string head = "command line: probe " + c.last + "\n";
    EXPECT_EQ(run.out, head + c.outTail) << c.last;
  }
  EXPECT_EQ(ntsim::AttachedMachine()->Power(), ntsim::PowerAction::Reboot);
}

TEST_F(StartupTest, BadSettingsAreUsageErrors) {
  ProbeRun run = RunProbe({}, {});
  EXPECT_EQ(run.exitCode, ntsim::kExitError);
  EXPECT_NE(run.err.find("NTSIM_MACHINE"), std::string::npos) << run.err;
  run = RunProbe({std::string(ntsim::kEnvMachine) + "=" + dir_ + "/missing"}, {});
  EXPECT_EQ(run.exitCode, ntsim::kExitError);
  run = RunProbe({MachineVar(), std::string(ntsim::kEnvKeys) + "=NoSuchKeyName+"}, {});
  EXPECT_EQ(run.exitCode, ntsim::kExitError);
  EXPECT_NE(run.err.find("key script"), std::string::npos) << run.err;
}

}  // namespace
