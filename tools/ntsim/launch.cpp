/*
 * Finds native programs next to the ntsim executable and runs them as child processes. FindProgram
 * turns a name into a host path by scanning SelfFolder, and the caller puts that path into a
 * Launch. RunNative hands the machine folder, command line, keys and rescue flag to the child
 * through environment variables, waits for it and reduces its end to the few statuses that the
 * commands understand. It blocks until the child is gone.
 */
#include "tools/ntsim/launch.h"

#include <dirent.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/ntsim/commands.h"

namespace ntsimcli {

std::string SelfFolder() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so one byte is kept back for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string path(buf);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

static std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string FindProgram(const std::string& name) {
  // Names with a slash are not looked up here, and ntsim itself is refused in any letter case, so
  // a boot entry cannot start the simulator again.
  if (name.empty() || name.find('/') != std::string::npos || Upper(name) == "NTSIM") return "";
  std::string folder = SelfFolder();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // The folder is scanned because host file names are case-sensitive: SORQUENT must find a file
    // called sorquent.
    if (Upper(e->d_name) != Upper(name)) continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st;
    // A folder or a file without execute permission is passed over, and the scan goes on to
    // another spelling of the name.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) {
      found = path;
      break;
    }
  }
  ::closedir(d);
  return found;
}

int RunNative(ntsim::Machine& machine, const Launch& launch) {
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) return Fail(std::string("cannot start ") + launch.program + ": " + std::strerror(errno));
  if (pid == 0) {
    ::setenv(ntsim::kEnvMachine, machine.Dir().c_str(), 1);
    ::setenv("NTSIM_CMDLINE", launch.commandLine.c_str(), 1);
    // The child inherits ntsim's own environment, so a variable that does not apply is removed,
    // not just left unset; a stale one would otherwise act as keys or a rescue start.
    if (launch.hasKeys) ::setenv(ntsim::kEnvKeys, launch.keys.c_str(), 1);
    else ::unsetenv(ntsim::kEnvKeys);
    if (launch.rescue) ::setenv(ntsim::kEnvRescue, "1", 1);
    else ::unsetenv(ntsim::kEnvRescue);
    std::vector<char*> argv;
    for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(launch.program.c_str(), argv.data());
    std::fprintf(stderr, "ntsim: cannot start %s: %s\n", launch.program.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(std::string("lost the program ") + launch.program);
  }
  // Death by a signal counts as an unguarded fault of the program.
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "ntsim: %s ended by signal %d\n", launch.argv[0].c_str(), WTERMSIG(status));
    return ntsim::kExitFault;
  }
  int code = WEXITSTATUS(status);
  // Only the agreed statuses pass through. Anything else becomes 1, so callers can compare the
  // result with the kExit values.
  switch (code) {
    case ntsim::kExitEnded:
    case ntsim::kExitRestart:
    case ntsim::kExitKeysExhausted:
    case ntsim::kExitFault:
      return code;
    case 1:
    case 127:
      return 1;  // the child has said why
    default:
      std::fprintf(stderr, "ntsim: %s ended with the unexpected status %d\n", launch.argv[0].c_str(), code);
      return 1;
  }
}

}  // namespace ntsimcli
