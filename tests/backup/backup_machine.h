// A simulated machine for end-to-end backup runs: scripts scheduled as the front end does it,
// booted with `ntsim boot` as a child process (never waiting on a terminal).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/boot_harness.h"
#include "tests/backup/backup_scripts.h"

namespace backuptest {

// The Session Manager key that holds BootExecute.
extern const char kSessionManager[];

class BackupMachine {
 public:
  // From a description, or the embedded default when it is empty.
  explicit BackupMachine(const std::string& description = "");
  ~BackupMachine();
  BackupMachine(const BackupMachine&) = delete;
  BackupMachine& operator=(const BackupMachine&) = delete;

  const std::string& Dir() const { return dir_; }

  // Writes the job's script to C:\backup_script.xml and sets BootExecute to
  // "sorquent --qb --write_files="C:\backup_script.xml" TARGET" (no target when empty).
  void Schedule(const BackupJob& job, const std::string& target = "E:");
  void AddFault(const std::string& rule);
  apptest::RunResult Boot(const std::string& keys) const;

  std::string Screen() const;
  std::vector<std::string> Events() const;
  // Host path of a file on a volume ('E', "BackupData.001.xbk").
  std::string HostPath(char letter, const std::string& relative) const;
  bool Exists(char letter, const std::string& relative) const;
  uint64_t Size(char letter, const std::string& relative) const;

 private:
  std::string dir_;
};

// Index of the first event that contains every one of the words, or -1.
int FindEvent(const std::vector<std::string>& events, const std::vector<std::string>& words, int from = 0);
int CountEvents(const std::vector<std::string>& events, const std::vector<std::string>& words);

}  // namespace backuptest
