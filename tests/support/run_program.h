// Child processes of the tests: no shell, no terminal on standard input, never for ever.
#pragma once

#include <string>
#include <vector>

namespace zeltest {

struct RunResult {
  int exitStatus = -1;  // the child's exit status; -1 when it did not end normally (killed, or not started)
  std::string out;      // standard output (and standard error too when they were joined)
  std::string err;      // standard error, with a note when the child was killed or could not start
};

struct RunOptions {
  int timeoutSeconds = 60;                     // then the child is killed
  bool joinOutput = false;                     // standard error into out, in the order written
  const std::vector<std::string>* environment = nullptr;  // "NAME=value" only; null: this process's
};

// Runs argv[0] (a path) with the arguments and waits for it to end.
RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// The programs the tests start: build/bin/ntsim and the probe program next to it.
std::string NtsimPath();
std::string ProbePath();

// `ntsim ARGS...` (the machine's command line) run as RunProgram runs a program.
RunResult RunNtsim(std::vector<std::string> args, const RunOptions& options = {});

}  // namespace zeltest
