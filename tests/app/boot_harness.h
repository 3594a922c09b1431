// A simulated machine for the native program's end-to-end tests, and runs of `ntsim`
// against it as a child process (never waiting on a terminal, never for ever).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

struct RunResult {
  int exitStatus = -1;   // the child's exit status; -1 when it did not end normally
  std::string output;    // standard output and standard error together
};

class TestMachine {
 public:
  TestMachine();   // the embedded default machine in a fresh temporary folder
  // A machine made from this description text, in a fresh temporary folder.
  explicit TestMachine(const std::string& description);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& Dir() const { return dir_; }

  // BootExecute as a multi-string of these entries.
  void SetBootExecute(const std::vector<std::string>& entries);
  // BootExecute with exactly these data bytes (type REG_MULTI_SZ).
  void SetBootExecuteBytes(const std::vector<uint8_t>& data);
  void DeleteBootExecute();

  // A file on C: (path relative to the volume root, backslashes allowed).
  void WriteFileOnC(const std::string& relative, const std::vector<uint8_t>& bytes);
  bool FileExistsOnC(const std::string& relative) const;

  // One fault rule in the machine's own line syntax.
  void AddFault(const std::string& rule);

  std::string ScreenLog() const;
  // The machine's event log, one "SEQ KIND DETAILS" line each.
  std::vector<std::string> Events() const;

  // `ntsim boot DIR --keys KEYS [--rescue]`.
  RunResult Boot(const std::string& keys, bool rescue = false) const;
  // `ntsim run DIR --keys KEYS -- sorquent ARGS...`: the process's own command line.
  RunResult Run(const std::string& keys, const std::vector<std::string>& args) const;

 private:
  std::string dir_;
};

// Runs a program with arguments, the output captured; killed after timeoutSeconds.
RunResult RunProgram(const std::vector<std::string>& argv, int timeoutSeconds = 60);

// The screen log and the event log (one line an event) of the machine in folder dir.
std::string MachineScreenLog(const std::string& dir);
std::vector<std::string> MachineEvents(const std::string& dir);

}  // namespace apptest
