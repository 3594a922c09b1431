// The one test of a restore target, shared by the editor, the automatic mapping and the commit.
#pragma once

#include <cstdint>

enum class TargetVerdict {
  Accepted,
  Unavailable,     // no such current volume or drive, or not a hard-disk volume
  TakenByOther,    // an image restore's other slot already has it
  TooSmall,
  HoldsTheBackup,  // the volume with the backup files, or the drive that holds it
};

// Whether slot may be restored onto current index target; *other is the slot that already has
// the target (TakenByOther). File restores test only that the target is a hard-disk volume.
TargetVerdict CheckTarget(int32_t slot, int32_t target, int32_t* other);

// Prints the editor's message for a refusal.
void PrintRefusal(TargetVerdict verdict, int32_t target, int32_t other);
