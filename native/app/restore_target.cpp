/*
 * Decides whether a slot's backup may go onto a current volume or drive, and words the refusal for
 * the user. CheckTarget runs its tests in a fixed order and returns at the first that fails,
 * reading the shared mapping, size and survey tables without changing them. Those tables, the
 * target lengths included, must be filled before it runs. PrintRefusal turns its verdict, with the
 * rival slot, into text.
 */
#include "native/app/restore_target.h"

#include "native/app/program_state.h"
#include "native/app/restore_records.h"

namespace {

// The drive that holds the volume with the backup files, found by its disk signature;
// false when the backup files are not on a hard-disk volume.
bool DriveHoldsTheBackup(int32_t drive) {
  if (RestoreSourceIndex < 0 || RestoreSourceIndex >= kVolumeCount) return false;
  const EnvVolumeInfo& source = CurrentVolumes[RestoreSourceIndex];
  if (source.DeviceType != kDeviceDisk) return false;
  return CurrentDrives[drive] != nullptr && CurrentDrives[drive]->Signature == source.DiskSignature;
}

ULONGLONG TargetLength(int32_t target) { return WholeDisks ? DriveLengths[target] : VolumeLengths[target]; }

}  // namespace

TargetVerdict CheckTarget(int32_t slot, int32_t target, int32_t* other) {
  if (!CurrentPresent(target)) return TargetVerdict::Unavailable;
  if (!WholeDisks && CurrentVolumes[target].DeviceType != kDeviceDisk) return TargetVerdict::Unavailable;
  if (!ImageJob) return TargetVerdict::Accepted;
  for (int32_t k = 0; k < SlotCountOfKind(); ++k) {
    // The slot's own mapping is passed over, so testing the target it already has does not refuse
    // it. With slot 2 mapped to 5, testing slot 3 against 5 sets *other to 2.
    if (k != slot && SlotPresent(k) && DriveMapping[k] == target) {
      if (other != nullptr) *other = k;
      return TargetVerdict::TakenByOther;
    }
  }
  // An equal length is enough. A length of 0 from a failed query refuses any slot with stored
  // data.
  if (TargetLength(target) < StoredSizes[slot]) return TargetVerdict::TooSmall;
  if (WholeDisks ? DriveHoldsTheBackup(target) : target == RestoreSourceIndex) return TargetVerdict::HoldsTheBackup;
  return TargetVerdict::Accepted;
}

void PrintRefusal(TargetVerdict verdict, int32_t target, int32_t other) {
  WCHAR targetName[3], otherName[3];
  SlotName(target, targetName);
  SlotName(other, otherName);
  switch (verdict) {
    case TargetVerdict::Accepted:
      break;
    case TargetVerdict::Unavailable:
      EnvPrintf(WholeDisks ? "\nMedia unavailable\n" : "\nCan restore to harddisk only\n");
      break;
    case TargetVerdict::TakenByOther:
      if (WholeDisks)
        EnvPrintf("\nHDD%S is already target for restore from image of HDD%S\n", targetName, otherName);
      else
        EnvPrintf("\nExisting volume %S is already target for restore from %S\n", targetName, otherName);
      break;
    case TargetVerdict::TooSmall:
      EnvPrintf(WholeDisks ? "\nCan't restore to smaller HDD\n" : "\nCan't restore to smaller volume\n");
      break;
    case TargetVerdict::HoldsTheBackup:
      EnvPrintf("\nCan't restore to the volume that holds the backup\n");
      break;
  }
}
