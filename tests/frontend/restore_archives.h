// First volume files written by the engine on a simulated machine through `ntsim boot`, each made
// once per test program on first use: the restore wizard is checked against what the system
// really writes.
#pragma once

#include "tests/support/text.h"

namespace frontendtest {

enum class EngineArchive {
  OnePartition,     // C: "SYSTEM", whose data hold the old scan's byte pattern
  ThreePartitions,  // C: "SYSTEM", D: "DATA", G: without a label
  TwoDrives,        // PHYSICALDRIVE0 and PHYSICALDRIVE1
  FileBackup,       // a file backup of C:
};

// The archive's first volume file; throws with the native program's output when the backup fails.
const zeltest::Bytes& Archive(EngineArchive which);

// The machine the archives are made on, which the restore wizard's tests also run on: disk 0
// with C: "SYSTEM" (1 MiB), D: "DATA" (1 MiB) and G: (5 MiB, no label), disk 1 of 4 MiB with H:
// "SPARE", disk 2 with the backup volume E:, an empty disk 3 of 16 MiB and a RAM disk R:.
extern const char kRestoreMachine[];

// The bytes that a search for partition entries took for one: the end of a zero parent index,
// a name length of 4, a letter and a colon in UTF-16.
zeltest::Bytes OldScanPattern();

}  // namespace frontendtest
