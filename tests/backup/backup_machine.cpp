/*
 * Builds a temporary simulated machine in a host folder, prepares a backup on it, boots it and
 * reads back what the run left. The folder path is the only state the methods share: each one
 * reaches the machine through it, so changes pass from one call to the next on disk. A test
 * schedules a job and adds its faults first, then boots, then looks at the screen, the events and
 * the volume files. Setup steps that fail throw std::runtime_error, while a failed boot shows only
 * in the returned result.
 */
#include "tests/backup/backup_machine.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/ntsim.h"

namespace backuptest {

const char kSessionManager[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

namespace {

std::unique_ptr<ntsim::Machine> OpenMachine(const std::string& dir) {
  std::string error;
  auto machine = ntsim::Machine::Open(dir, error);
  if (!machine) throw std::runtime_error("cannot open machine " + dir + ": " + error);
  return machine;
}

}  // namespace

BackupMachine::BackupMachine(const std::string& description) {
  std::string error;
  // An empty path signals failure. Throwing here means the destructor does not run, so it is never
  // given an empty path to remove.
  dir_ = ntsim::CreateTempMachine(error, description);
  if (dir_.empty()) throw std::runtime_error("cannot create machine: " + error);
}

BackupMachine::~BackupMachine() { ntsim::RemoveMachineFolder(dir_); }

void BackupMachine::Schedule(const BackupJob& job, const std::string& target) {
  std::vector<uint8_t> script = WriteBackupScript(job);
  // Truncation lets a second call replace the earlier script; the BootExecute value below is
  // likewise set anew.
  std::ofstream out(dir_ + "/volumes/c/backup_script.xml", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(script.data()), static_cast<std::streamsize>(script.size()));
  if (!out) throw std::runtime_error("cannot write the script");
  std::string entry = "sorquent --qb --write_files=\"C:\\backup_script.xml\"";
  if (!target.empty()) entry += " " + target;
  ntsim::RegValue value;
  value.key = kSessionManager;
  value.name = "BootExecute";
  value.type = ntsim::kRegMultiSz;
  value.data = ntsim::EncodeRegMultiSz({"autocheck autochk *", entry});
  std::string error;
  if (!OpenMachine(dir_)->RegSet(value, error)) throw std::runtime_error("RegSet: " + error);
}

void BackupMachine::AddFault(const std::string& rule) {
  auto machine = OpenMachine(dir_);
  ntsim::FaultRule parsed;
  std::string error;
  if (!ntsim::ParseFaultRule(rule, parsed, error)) throw std::runtime_error("fault rule: " + error);
  // SetFaults takes a whole list, so the present rules are read and extended; passing the new rule
  // alone would not carry the earlier ones over.
  std::vector<ntsim::FaultRule> rules = machine->Faults();
  rules.push_back(parsed);
  if (!machine->SetFaults(rules, error)) throw std::runtime_error("SetFaults: " + error);
}

apptest::RunResult BackupMachine::Boot(const std::string& keys) const {
  return apptest::RunProgram({NTSIM_EXE, "boot", dir_, "--keys", keys}, 600);
}

std::string BackupMachine::Screen() const { return apptest::MachineScreenLog(dir_); }

std::vector<std::string> BackupMachine::Events() const { return apptest::MachineEvents(dir_); }

// For example 'E' and "Data\a.txt" give dir_/volumes/e/Data/a.txt: the letter is lowered, but the
// case of the relative path stays.
std::string BackupMachine::HostPath(char letter, const std::string& relative) const {
  std::string path = relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return dir_ + "/volumes/" + std::string(1, static_cast<char>(std::tolower(letter))) + "/" + path;
}

bool BackupMachine::Exists(char letter, const std::string& relative) const {
  return std::filesystem::exists(HostPath(letter, relative));
}

uint64_t BackupMachine::Size(char letter, const std::string& relative) const {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(HostPath(letter, relative), error);
  // A missing file reads as 0, just like an empty one; Exists tells them apart.
  return error ? 0 : size;
}

int FindEvent(const std::vector<std::string>& events, const std::vector<std::string>& words, int from) {
  for (int i = from; i < static_cast<int>(events.size()); ++i) {
    bool all = true;
    for (const std::string& w : words) all = all && events[i].find(w) != std::string::npos;
    if (all) return i;
  }
  return -1;
}

int CountEvents(const std::vector<std::string>& events, const std::vector<std::string>& words) {
  int count = 0;
  // Searching on from i + 1 counts an event once, even if a word occurs in it several times.
  for (int i = FindEvent(events, words); i != -1; i = FindEvent(events, words, i + 1)) ++count;
  return count;
}

}  // namespace backuptest
