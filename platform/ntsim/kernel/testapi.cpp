// The test and tool API of platform/ntsim/ntsim.h: machine folders, attaching
// the current process, the key feed and forked native processes.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/ntsim/kernel/guard_internal.h"
#include "platform/ntsim/kernel/keyboard_internal.h"
#include "platform/ntsim/kernel/kernel.h"
#include "platform/ntsim/ntsim.h"

namespace ntsim::kernel {
void ResetSpaceCounts();  // space.cpp
}

namespace ntsim {

using namespace kernel;

// The description is parsed before the folder is made, so bad text leaves nothing on disk. On
// success the folder stays until the caller removes it; on failure the result is empty and a
// half-built folder is removed.
std::string CreateTempMachine(std::string& error, const std::string& descriptionText) {
  MachineDesc desc;
  if (descriptionText.empty()) {
    desc = DefaultDescription();
  } else if (!ParseDescription(descriptionText, desc, error)) {
    return "";
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ntsim-machine-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer ending in
  // a zero byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    error = "cannot make a temporary folder from " + pattern;
    return "";
  }
  std::string dir = buf.data();
  if (!CreateMachine(dir, desc, error)) {
    RemoveMachineFolder(dir);
    return "";
  }
  return dir;
}

void RemoveMachineFolder(const std::string& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  // With the error code overload a failed removal is ignored rather than thrown.
  std::filesystem::remove_all(dir, ec);
}

// The new machine is opened before the old one is let go, so a failed open leaves the current
// attachment as it was. Detach must come before the new state is set, because it resets the same
// fields.
bool Attach(const std::string& dir, std::string& error) {
  auto machine = Machine::Open(dir, error);
  if (!machine) return false;
  Detach();
  State& s = S();
  s.machine = std::move(machine);
  s.rescue = false;
  s.fixedTime = s.machine->Desc().startTime.has_value();
  s.fixedStart = s.machine->Desc().startTime.value_or(0);
  s.simElapsed = 0;
  return true;
}

void Detach() {
  // Handles go first, while the machine is still there for the destructors of their objects.
  DropAllHandles();
  State& s = S();
  s.machine.reset();
  s.rescue = false;
  s.fixedTime = false;
  s.simElapsed = 0;
  s.lastScreenLine.clear();
  s.screenLine.clear();
  Keys() = KeySource{};
  ResetSpaceCounts();
}

bool IsAttached() { return M() != nullptr; }
Machine* AttachedMachine() { return M(); }
void SetRescue(bool rescue) { S().rescue = rescue; }

void SetFixedTime(int64_t start) {
  S().fixedTime = true;
  S().fixedStart = start;
  S().simElapsed = 0;
}

void SetRealTime() { S().fixedTime = false; }

// A script that does not parse leaves the queued keys unchanged.
bool SetKeys(const std::string& keys, std::string& error) {
  std::vector<KeyStroke> strokes;
  if (!ParseKeyScript(keys, strokes, error)) return false;
  SetKeyStrokes(strokes);
  return true;
}

void SetKeyStrokes(const std::vector<KeyStroke>& strokes) {
  Keys().queue.assign(strokes.begin(), strokes.end());
}

void PushKeyStrokes(const std::vector<KeyStroke>& strokes) {
  for (const auto& k : strokes) Keys().queue.push_back(k);
}

void SetKeySourceOpen(bool open) { Keys().open = open; }
void UseTerminalKeys() { Keys().terminal = isatty(0) != 0; }
size_t QueuedKeyCount() { return Keys().queue.size(); }

// Runs body in a forked child and gathers its stdout, stderr and status report through three
// pipes. What body changes in memory stays in the child. If a pipe or the fork fails, the default
// result comes back.
NativeResult RunNativeProcess(const std::function<void()>& body, int timeoutSeconds) {
  NativeResult result;
  int out[2], err[2], report[2];
  if (pipe(out) != 0) return result;
  if (pipe(err) != 0) {
    close(out[0]), close(out[1]);
    return result;
  }
  if (pipe(report) != 0) {
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    return result;
  }
  FlushEvents();  // the child must not find them queued too
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]), close(report[0]);
    // This write end stays open in the child, which leaves its status there if it is terminated
    // through the kernel.
    S().reportFd = report[1];
    InstallFaultHandlers();
    body();
    FlushEvents();
    RestoreTerminal();
    _exit(kExitEnded);
  }
  // The parent must close its write ends, or its reads would never reach end of file.
  close(out[1]), close(err[1]), close(report[1]);
  if (pid < 0) {
    close(out[0]), close(err[0]), close(report[0]);
    return result;
  }
  std::string reportBytes;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {report[0], POLLIN, 0}};
  std::string* sinks[3] = {&result.out, &result.err, &reportBytes};
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // Counts the pipes not yet at end of file. The loop waits for these rather than for the child's
  // exit, so a full pipe cannot block the child.
  int open = 3;
  bool timedOut = false;
  while (open > 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The remaining time is worked out anew each round, so steady output does not extend the
    // limit: with 10 seconds allowed and 2500 ms gone, poll waits at most 7500 ms.
    long long left = timeoutSeconds * 1000LL - ((now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000);
    if (left <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 3, static_cast<int>(left)) < 0) continue;
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // The kill must come before waitpid, which would otherwise wait for a child that may not end.
  if (timedOut) kill(pid, SIGKILL);
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut) {
    result.exitCode = -1;
    result.err += "ntsim: the native process did not end in time and was killed\n";
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Follows the shell convention: a child ended by signal 11 gives 139.
    result.exitCode = 128 + WTERMSIG(status);
  }
  // The first four bytes are the NT status. A shorter report leaves terminated and ntStatus at
  // their defaults.
  if (reportBytes.size() >= sizeof(uint32_t)) {
    result.terminated = true;
    std::memcpy(&result.ntStatus, reportBytes.data(), sizeof(uint32_t));
  }
  return result;
}

std::string ReadScreenLog() {
  std::string text;
  if (M()) ReadFileText(M()->ScreenLogPath(), text);
  return text;
}

std::string ReadDebugLog() {
  std::string text;
  if (M()) ReadFileText(M()->DebugLogPath(), text);
  return text;
}

std::string ReadEventLog() {
  // Queued events must reach the file first, or the text would lack the latest ones.
  FlushEvents();
  std::string text;
  if (M()) ReadFileText(M()->EventLogPath(), text);
  return text;
}

// The first word of each line is cut off and the kind must match up to a space or the end:
// "rename" finds "rename a to b" but not "renamed a". Lines without a space are skipped.
std::vector<std::string> EventsOfKind(const std::string& kind) {
  std::vector<std::string> out;
  std::string text = ReadEventLog();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    std::string rest = line.substr(sp + 1);
    if (rest.compare(0, kind.size(), kind) == 0 && (rest.size() == kind.size() || rest[kind.size()] == ' '))
      out.push_back(rest);
  }
  return out;
}

}  // namespace ntsim
