/*
 * Starts a child with posix_spawn and collects its output through two pipes, polled together so
 * that a full pipe on one stream cannot block the child while the other is awaited. Reading goes
 * on until both pipes end or the time is up; only then is the child reaped and its status taken. A
 * failure to start comes back in err, with the exit status left at -1.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace zeltest {

std::string NtsimPath() { return ZEL_NTSIM_PATH; }
std::string ProbePath() { return ZEL_PROBE_PATH; }

RunResult RunNtsim(std::vector<std::string> args, const RunOptions& options) {
  args.insert(args.begin(), NtsimPath());
  return RunProgram(args, options);
}

RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  if (pipe(errPipe) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  // When joined, both streams share one pipe, which keeps the order written. The error pipe then
  // has no writer and ends at once, so err gets nothing from the child. The copies must come
  // before the closes below, which drop the originals.
  posix_spawn_file_actions_adddup2(&actions, options.joinOutput ? outPipe[1] : errPipe[1], 2);
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  if (options.environment != nullptr) {
    for (const std::string& e : *options.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(),
                                  options.environment != nullptr ? env.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write ends must go, or the pipes would never report their end and the loop
  // would run to the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool killed = false;
  for (int open = 2; open > 0;) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // The 200 ms limit brings the loop back to the deadline check while the child is silent.
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        continue;
      }
      close(fds[i].fd);
      // poll skips a negative descriptor, so a finished pipe is not reported again.
      fds[i].fd = -1;
      --open;
    }
  }
  for (const pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (killed) result.err += "\n[killed after " + std::to_string(options.timeoutSeconds) + " s]\n";
  // A child ended by some other signal keeps the -1 too.
  if (!killed && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace zeltest
