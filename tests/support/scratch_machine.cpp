/*
 * Works on a machine in a temporary folder in two ways: files, registry values and fault rules are
 * changed directly, through the host file system or a briefly opened ntsim::Machine, while Boot
 * and Run start ntsim as a child on the same folder. The object keeps only the folder's path, so
 * each registry or volume access opens the machine anew. Causes that come back as error texts are
 * thrown as std::runtime_error.
 */
#include "tests/support/scratch_machine.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/ntsim/ntsim.h"
#include "tests/support/machine_faults.h"
#include "tests/support/machine_logs.h"

namespace zeltest {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char kSessionManager[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

namespace {

std::unique_ptr<ntsim::Machine> OpenMachine(const std::string& dir) {
  std::string error;
  auto machine = ntsim::Machine::Open(dir, error);
  if (!machine) throw std::runtime_error("cannot open machine " + dir + ": " + error);
  return machine;
}

}  // namespace

std::unique_ptr<ntsim::Machine> ScratchMachine::Open() const { return OpenMachine(dir_); }

// Volume folders are named by the lower-case letter: dir "/tmp/m", letter 'E' and "a\b.xbk" give
// "/tmp/m/volumes/e/a/b.xbk". The case of the relative path is kept.
std::string VolumeHostPath(const std::string& dir, char letter, const std::string& relative) {
  std::string path = relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  const char folder = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return dir + "/volumes/" + std::string(1, folder) + "/" + path;
}

ScratchMachine::ScratchMachine(const std::string& description) {
  std::string error;
  dir_ = ntsim::CreateTempMachine(error, description);
  // A throw here means the destructor does not run, so RemoveMachineFolder is not called with an
  // empty path.
  if (dir_.empty()) throw std::runtime_error("cannot create machine: " + error);
}

ScratchMachine::~ScratchMachine() { ntsim::RemoveMachineFolder(dir_); }

std::string ScratchMachine::HostPath(char letter, const std::string& relative) const {
  return VolumeHostPath(dir_, letter, relative);
}

bool ScratchMachine::Exists(char letter, const std::string& relative) const {
  return std::filesystem::exists(HostPath(letter, relative));
}

uint64_t ScratchMachine::Size(char letter, const std::string& relative) const {
  // With an error_code, file_size reports a missing file here instead of throwing, so 0 stands for
  // both an absent and an empty file.
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(HostPath(letter, relative), error);
  return error ? 0 : size;
}

void ScratchMachine::WriteFile(char letter, const std::string& relative, const Bytes& bytes) const {
  std::string error;
  if (!TryWriteHostFile(HostPath(letter, relative), bytes, error)) throw std::runtime_error(error);
}

Bytes ScratchMachine::ReadFile(char letter, const std::string& relative) const {
  return ReadHostFile(HostPath(letter, relative));
}

Bytes ScratchMachine::VolumeBytes(char letter) const {
  uint32_t disk = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
  const auto machine = OpenMachine(dir_);
  // The extent says which disk image holds the partition and where in it; a volume without one has
  // no bytes to read this way.
  if (!machine->VolumeExtent(letter, disk, offset, length)) {
    throw std::runtime_error(std::string(1, letter) + ": is not a partition of a disk");
  }
  return ReadHostBytes(machine->DiskImagePath(disk), offset, static_cast<size_t>(length));
}

void ScratchMachine::SetBootExecute(const std::vector<std::string>& entries) const {
  SetBootExecuteBytes(ntsim::EncodeRegMultiSz(entries));
}

// The bytes are stored unchecked under the multi-string type, so a test can also set data that
// EncodeRegMultiSz would not produce.
void ScratchMachine::SetBootExecuteBytes(const Bytes& data) const {
  ntsim::RegValue value;
  value.key = kSessionManager;
  value.name = "BootExecute";
  value.type = ntsim::kRegMultiSz;
  value.data = data;
  std::string error;
  // The opened machine is a temporary that closes at the end of this condition, before a later
  // call or a child opens the folder.
  if (!OpenMachine(dir_)->RegSet(value, error)) throw std::runtime_error("setting BootExecute: " + error);
}

void ScratchMachine::DeleteBootExecute() const { OpenMachine(dir_)->RegDelete(kSessionManager, "BootExecute"); }

Bytes JobScript(const jobscript::Job& job) {
  Bytes script;
  std::string error;
  if (!jobscript::WriteJob(job, script, error)) throw std::runtime_error("writing the job script: " + error);
  return script;
}

void ScratchMachine::Schedule(const jobscript::Job& job, const std::string& target) const {
  WriteFile('C', "backup_script.xml", JobScript(job));
  std::string entry = "sorquent --qb --write_files=\"C:\\backup_script.xml\"";
  if (!target.empty()) entry += " " + target;
  // This replaces the whole value, so the autocheck entry is written again, ahead of the job's.
  // With target "E:" the second entry ends in " E:".
  SetBootExecute({"autocheck autochk *", entry});
}

void ScratchMachine::AddFault(const std::string& rule) const {
  // The namespace is needed: inside the class, plain AddFault names this one-argument method.
  const ::testing::AssertionResult added = zeltest::AddFault(dir_, rule);
  if (!added) throw std::runtime_error(added.message());
}

std::string ScratchMachine::Screen() const { return MachineScreen(dir_); }

std::vector<std::string> ScratchMachine::Events() const { return MachineEvents(dir_); }

RunResult ScratchMachine::Boot(const std::string& keys, const BootOptions& options) const {
  // With no shell in between, keys arrives as one argument whatever spaces or quotes it holds.
  std::vector<std::string> argv = {NtsimPath(), "boot", dir_, "--keys", keys};
  if (options.rescue) argv.push_back("--rescue");
  RunOptions run;
  run.timeoutSeconds = options.timeoutSeconds;
  run.joinOutput = true;
  return RunProgram(argv, run);
}

RunResult ScratchMachine::Run(const std::string& keys, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {NtsimPath(), "run", dir_, "--keys", keys, "--", "sorquent"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The time limit stays at the RunOptions default of 60 s, against the 600 s that BootOptions
  // gives a boot.
  RunOptions run;
  run.joinOutput = true;
  return RunProgram(argv, run);
}

}  // namespace zeltest
