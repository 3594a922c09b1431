/*
 * Builds simulated machines in temporary folders and runs ntsim against them as a child process. A
 * TestMachine holds just the folder's path; the folder itself carries the state. The registry and
 * fault setters open the machine, change it and let it go before returning, so no open machine is
 * held here during a later Boot or Run. Both of those pass through RunProgram, and a test then
 * reads the screen and event logs from the same folder. Setup failures throw, while a failed run
 * shows in its RunResult.
 */
#include "tests/app/boot_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/ntsim/machine/machine.h"

extern char** environ;

namespace apptest {
namespace {

const char kSessionManager[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

std::unique_ptr<ntsim::Machine> OpenMachine(const std::string& dir) {
  std::string error;
  auto machine = ntsim::Machine::Open(dir, error);
  if (!machine) throw std::runtime_error("cannot open machine " + dir + ": " + error);
  return machine;
}

std::string HostPathOnC(const std::string& dir, const std::string& relative) {
  std::string path = relative;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return dir + "/volumes/c/" + path;
}

}  // namespace

TestMachine::TestMachine() : TestMachine(std::string()) {}

TestMachine::TestMachine(const std::string& description) {
  std::string pattern = (std::filesystem::temp_directory_path() / "apptest-XXXXXX").string();
  // mkdtemp writes the unique name over the X characters in place, so it gets the string's own
  // writable buffer, and dir_ takes the result.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::string error;
  ntsim::MachineDesc desc = ntsim::DefaultDescription();
  if (!description.empty() && !ntsim::ParseDescription(description, desc, error))
    throw std::runtime_error("bad machine description: " + error);
  if (!ntsim::CreateMachine(dir_, desc, error)) {
    throw std::runtime_error("cannot create machine: " + error);
  }
}

TestMachine::~TestMachine() {
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing, which a destructor must
  // not do.
  std::filesystem::remove_all(dir_, ignored);
}

void TestMachine::SetBootExecute(const std::vector<std::string>& entries) {
  SetBootExecuteBytes(ntsim::EncodeRegMultiSz(entries));
}

void TestMachine::SetBootExecuteBytes(const std::vector<uint8_t>& data) {
  auto machine = OpenMachine(dir_);
  ntsim::RegValue value;
  value.key = kSessionManager;
  value.name = "BootExecute";
  value.type = ntsim::kRegMultiSz;
  value.data = data;
  std::string error;
  if (!machine->RegSet(value, error)) throw std::runtime_error("RegSet: " + error);
}

void TestMachine::DeleteBootExecute() { OpenMachine(dir_)->RegDelete(kSessionManager, "BootExecute"); }

void TestMachine::WriteFileOnC(const std::string& relative, const std::vector<uint8_t>& bytes) {
  std::string path = HostPathOnC(dir_, relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool TestMachine::FileExistsOnC(const std::string& relative) const {
  return std::filesystem::exists(HostPathOnC(dir_, relative));
}

void TestMachine::AddFault(const std::string& rule) {
  auto machine = OpenMachine(dir_);
  ntsim::FaultRule parsed;
  std::string error;
  if (!ntsim::ParseFaultRule(rule, parsed, error)) throw std::runtime_error("fault rule: " + error);
  // The new rule is appended to those already present and the list is set as a whole, so repeated
  // calls add up.
  std::vector<ntsim::FaultRule> rules = machine->Faults();
  rules.push_back(parsed);
  if (!machine->SetFaults(rules, error)) throw std::runtime_error("SetFaults: " + error);
}

std::string MachineScreenLog(const std::string& dir) {
  std::string text;
  ntsim::ReadFileText(dir + "/logs/screen.log", text);
  return text;
}

std::string TestMachine::ScreenLog() const { return MachineScreenLog(dir_); }

std::vector<std::string> TestMachine::Events() const { return MachineEvents(dir_); }

std::vector<std::string> MachineEvents(const std::string& dir) {
  std::string text;
  ntsim::ReadFileText(dir + "/logs/events.log", text);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts, and a final newline adds no empty line: for
    // "a\nb\n" start goes 0, 2, 4, which ends the loop after two lines.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

RunResult TestMachine::Boot(const std::string& keys, bool rescue) const {
  std::vector<std::string> argv = {NTSIM_EXE, "boot", dir_, "--keys", keys};
  if (rescue) argv.push_back("--rescue");
  return RunProgram(argv);
}

RunResult TestMachine::Run(const std::string& keys, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {NTSIM_EXE, "run", dir_, "--keys", keys, "--", "sorquent"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

RunResult RunProgram(const std::vector<std::string>& argv, int timeoutSeconds) {
  RunResult result;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No terminal reaches the child: its keyboard is only the key script.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both streams share one pipe, so the output stays in the order the child wrote it. The actions
  // run in the order they are added, so the copies must come before the closes.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  std::vector<char*> args;
  // posix_spawn wants a null-terminated array of non-const pointers. These point into argv's own
  // strings, so nothing is copied. The first one is used as a path, with no search of PATH.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or read would never report the end of output after the
  // child exits.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    result.output = "cannot start " + argv[0];
    return result;
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  char buffer[4096];
  for (;;) {
    pollfd p = {pipeFds[0], POLLIN, 0};
    // Waits at most 200 ms, so that the clock is still checked while the child is silent.
    int ready = poll(&p, 1, 200);
    if (ready > 0) {
      ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
      continue;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are compared with a strict test: with a limit of 60, a start at 10.9 s allows
    // silence until 71.0 s, which is 60.1 s later.
    if (now.tv_sec - start.tv_sec > timeoutSeconds) {
      kill(pid, SIGKILL);
      result.output += "\n[killed after timeout]\n";
      break;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  // Reaps the child, whether it ended or was killed above. After a kill WIFEXITED is false, so
  // exitStatus keeps its -1.
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

}  // namespace apptest
