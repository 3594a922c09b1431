// The contract reports and the scratch machine of the fuzz harnesses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ntsim/ntsim.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/scratch_machine.h"

// Gives the harnesses one way to report a broken contract and one machine shared by the whole
// process. The first call that needs the machine builds it from this description and attaches;
// later calls reuse it. C: starts at sector 64, byte 32768, and its 512 sectors hold 256 KiB,
// figures the restore seeds depend on.
const char kFuzzMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=512KiB fill=no\n"
    "partition 0 start=64 size=512 type=0x07 primary active\n"
    "disk 1 size=8MiB fill=no\n"
    "partition 1 start=2048 size=4096 type=0x07 primary\n"
    "partition 1 size=rest type=0x07 primary\n"
    "disk 2 size=2MiB fill=no\n"
    "partition 2 start=2048 size=1024 type=0x07 primary\n"
    "disk 3 size=4MiB fill=no\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=1 partition=1 label=DATA fs=NTFS\n"
    "volume E: disk=1 partition=2 label=BACKUP fs=NTFS\n"
    "volume F: disk=2 partition=1 label=TARGET fs=NTFS\n";

namespace {

FuzzReport g_report = nullptr;

// A scratch machine of the support library with this process attached to it.
struct AttachedMachine {
  // Built before the constructor body attaches and destroyed after the destructor body detaches,
  // so the folder outlives the attachment.
  zeltest::ScratchMachine machine{kFuzzMachine};
  AttachedMachine() {
    std::string error;
    if (!ntsim::Attach(machine.Dir(), error)) {
      std::fprintf(stderr, "fuzz: no scratch machine: %s\n", error.c_str());
      std::abort();
    }
  }
  ~AttachedMachine() { ntsim::Detach(); }
};

AttachedMachine& Attached() {
  static AttachedMachine machine;
  return machine;
}

}  // namespace

void FuzzCheck(bool kept, const char* contract) {
  if (kept) return;
  if (g_report != nullptr) {
    // Returning here lets the harness run on, so one input can report several broken contracts.
    g_report(contract);
    return;
  }
  std::fprintf(stderr, "fuzz: contract broken: %s\n", contract);
  std::abort();
}

// Null brings back the default of printing and aborting.
void FuzzSetReport(FuzzReport report) { g_report = report; }

void FuzzAttachMachine() { Attached(); }

const std::string& FuzzMachineDir() { return Attached().machine.Dir(); }
