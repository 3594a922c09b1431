// The contract reports and the scratch machine of the fuzz harnesses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ntsim/ntsim.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/scratch_machine.h"

namespace {

FuzzReport g_report = nullptr;

// A scratch machine of the support library with this process attached to it.
struct AttachedMachine {
  zeltest::ScratchMachine machine;
  AttachedMachine() {
    std::string error;
    if (!ntsim::Attach(machine.Dir(), error)) {
      std::fprintf(stderr, "fuzz: no scratch machine: %s\n", error.c_str());
      std::abort();
    }
  }
  ~AttachedMachine() { ntsim::Detach(); }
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

void FuzzAttachMachine() { static AttachedMachine machine; }
