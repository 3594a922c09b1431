// A simulated machine in a fresh temporary folder, removed with everything in it when the object
// goes, for tests that run the native program through `ntsim` as a child process. Every method
// that changes the machine throws std::runtime_error with the cause when it cannot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/run_program.h"
#include "tests/support/text.h"
#include "tools/jobscript/job_script.h"

namespace zeltest {

// The Session Manager key that holds BootExecute.
extern const char kSessionManager[];

// The host path of a file on a volume of the machine in folder dir ('E', "BackupData.001.xbk";
// backslashes allowed; "" the volume's folder).
std::string VolumeHostPath(const std::string& dir, char letter, const std::string& relative);

// The bytes of a job's script (jobscript::WriteJob); throws with the cause when a writer refuses.
Bytes JobScript(const jobscript::Job& job);

struct BootOptions {
  bool rescue = false;
  int timeoutSeconds = 600;
};

class ScratchMachine {
 public:
  // From a description, or the embedded default when it is empty.
  explicit ScratchMachine(const std::string& description = "");
  ~ScratchMachine();
  ScratchMachine(const ScratchMachine&) = delete;
  ScratchMachine& operator=(const ScratchMachine&) = delete;

  const std::string& Dir() const { return dir_; }
  // The machine's model opened as a tool opens it (registry, power state, ...).
  std::unique_ptr<ntsim::Machine> Open() const;

  // Files on a volume.
  std::string HostPath(char letter, const std::string& relative) const;
  bool Exists(char letter, const std::string& relative) const;
  uint64_t Size(char letter, const std::string& relative) const;  // 0 when absent
  void WriteFile(char letter, const std::string& relative, const Bytes& bytes) const;
  Bytes ReadFile(char letter, const std::string& relative) const;
  // The bytes of a disk volume (a partition) as its disk image holds them.
  Bytes VolumeBytes(char letter) const;

  // BootExecute as a multi-string of these entries, with exactly these data bytes
  // (REG_MULTI_SZ), or none.
  void SetBootExecute(const std::vector<std::string>& entries) const;
  void SetBootExecuteBytes(const Bytes& data) const;
  void DeleteBootExecute() const;
  // As the front end schedules a job: its script at C:\backup_script.xml and BootExecute
  // "sorquent --qb --write_files="C:\backup_script.xml" TARGET" (no target when empty).
  void Schedule(const jobscript::Job& job, const std::string& target = "E:") const;

  // One fault rule in the line syntax of faults.txt.
  void AddFault(const std::string& rule) const;

  std::string Screen() const;
  std::vector<std::string> Events() const;

  // `ntsim boot DIR --keys KEYS [--rescue]`, output and errors joined.
  RunResult Boot(const std::string& keys, const BootOptions& options = {}) const;
  // `ntsim run DIR --keys KEYS -- sorquent ARGS...`: the process's own command line.
  RunResult Run(const std::string& keys, const std::vector<std::string>& args) const;

 private:
  std::string dir_;
};

}  // namespace zeltest
