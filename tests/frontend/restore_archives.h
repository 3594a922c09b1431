// First volume files written by the engine on a simulated machine through `ntsim boot`, made once
// per test program: the restore wizard's reader is checked against what the system really writes.
#pragma once

#include <string>

#include "tests/support/text.h"

namespace frontendtest {

struct EngineArchives {
  zeltest::Bytes onePartition;     // C: "SYSTEM", whose data hold the old scan's byte pattern
  zeltest::Bytes threePartitions;  // C: "SYSTEM", D: "DATA", G: without a label
  zeltest::Bytes twoDrives;        // PHYSICALDRIVE0 and PHYSICALDRIVE1
  zeltest::Bytes fileBackup;       // a file backup of C:
  std::string error;               // why they could not all be made; empty when they were
};

const EngineArchives& Archives();

// The machine the archives are made on, which the restore wizard's tests also run on: disk 0
// with C: "SYSTEM" (1 MiB), D: "DATA" (1 MiB) and G: (5 MiB, no label), disk 1 of 4 MiB with H:
// "SPARE", disk 2 with the backup volume E:, an empty disk 3 of 16 MiB and a RAM disk R:.
extern const char kRestoreMachine[];

// The bytes that a search for partition entries took for one: the end of a zero parent index,
// a name length of 4, a letter and a colon in UTF-16.
zeltest::Bytes OldScanPattern();

}  // namespace frontendtest
