// The tables of a restore: the records stored in the archive per backup slot, the sizes of the
// stored objects and of the current targets, and the mapping from slot to target.
#pragma once

#include "native/app/drive_survey.h"
#include "native/archive/tqfs_api.h"

constexpr int32_t kSlotCount = 26;  // whole drives use the first kDriveCount slots

extern EnvVolumeInfo StoredVolumes[kVolumeCount];   // DeviceType kNoDevice: slot absent
extern EnvDriveInfo* StoredDrives[kDriveCount];     // null: slot absent
extern ULONGLONG StoredSizes[kSlotCount];           // the stored object's data length
extern int32_t DriveMapping[kSlotCount];            // current index per slot, -1 not mapped
// The targets' lengths as the platform reports them (partition or whole-drive length); 0 when
// the query failed. Filled by QueryTargetLengths.
extern ULONGLONG VolumeLengths[kVolumeCount];
extern ULONGLONG DriveLengths[kDriveCount];

int32_t SlotCountOfKind();
bool SlotPresent(int32_t slot);
bool CurrentPresent(int32_t index);

// Capacity of a drive record (geometry) and of a volume record (total bytes).
ULONGLONG DriveCapacity(const EnvDriveInfo& drive);

// Reads the header kind, sets WholeDisks and ImageJob, prints the kind's line and copies the
// stored records; false when the header or the object table cannot be read.
bool ReadStoredRecords(PTQFS_HANDLE handle);

// Asks the platform for the length of each current partition, or of each drive (WholeDisks).
void QueryTargetLengths();

// The slot's or a current index's name: a letter and a colon, or one digit.
void SlotName(int32_t index, WCHAR name[3]);

// A byte count with one decimal, printed with "%d.%1.1d%s": tenths of a GiB from 1 GiB on,
// else tenths of a MiB.
struct SizeText {
  int32_t Whole;
  int32_t Tenth;
  const char* Unit;
};
SizeText SizeTextOf(ULONGLONG bytes);
