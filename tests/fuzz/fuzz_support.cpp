// The contract reports and the scratch machine of the fuzz harnesses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ntsim/ntsim.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

FuzzReport g_report = nullptr;

struct ScratchMachine {
  std::string dir;
  ScratchMachine() {
    std::string error;
    dir = ntsim::CreateTempMachine(error);
    if (dir.empty() || !ntsim::Attach(dir, error)) {
      std::fprintf(stderr, "fuzz: no scratch machine: %s\n", error.c_str());
      std::abort();
    }
  }
  ~ScratchMachine() {
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir);
  }
};

}  // namespace

void FuzzCheck(bool kept, const char* contract) {
  if (kept) return;
  if (g_report != nullptr) {
    g_report(contract);
    return;
  }
  std::fprintf(stderr, "fuzz: contract broken: %s\n", contract);
  std::abort();
}

void FuzzSetReport(FuzzReport report) { g_report = report; }

void FuzzAttachMachine() { static ScratchMachine machine; }
