/*
 * Reads from the archive which drives or volumes it holds, and answers questions about slots,
 * targets and sizes. ReadStoredRecords comes first: it sets WholeDisks and ImageJob from the
 * archive's kinds, and WholeDisks then chooses the tables that presence tests and length queries
 * use. A slot is the index of a letter or drive number, and the stored and current tables are
 * indexed alike. QueryTargetLengths fills in target lengths afterwards, with 0 for one that could
 * not be read.
 */
#include "native/app/restore_records.h"

#include <cstring>

#include "native/app/program_state.h"
#include "native/archive/tqfs_header.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_status.h"
#include "platform/nt/ntdisk.h"

EnvVolumeInfo StoredVolumes[kVolumeCount];
// Owned here: each entry is a heap block or null, and null marks an absent slot.
EnvDriveInfo* StoredDrives[kDriveCount];
ULONGLONG StoredSizes[kSlotCount];
int32_t DriveMapping[kSlotCount];
ULONGLONG VolumeLengths[kVolumeCount];
ULONGLONG DriveLengths[kDriveCount];

namespace {

constexpr ULONG kKindWholeDrives = 4;
constexpr ULONG kKindPartitions = 2;
// The one search status that proves a slot empty; others count as failures.
constexpr TQFS_STATUS kNoMatch = 0x80000006u;

UNICODE_STRING Counted(const WCHAR* text, USHORT units) {
  UNICODE_STRING s;
  s.Buffer = const_cast<WCHAR*>(text);
  s.Length = static_cast<USHORT>(units * sizeof(WCHAR));
  s.MaximumLength = s.Length;
  return s;
}

enum class SlotRead { Found, Absent, Failed };

// Copies the property of the object that mask finds into record (cut to recordSize) and notes the
// object's size. Failed: the object table could not be searched, so the slot's object may still be
// in the archive (and would be restored in place, unseen).
SlotRead ReadSlot(PTQFS_HANDLE handle, const WCHAR* mask, USHORT maskUnits, const WCHAR* property,
                  USHORT propertyUnits, void* record, ULONG recordSize, ULONGLONG* size) {
  UNICODE_STRING counted = Counted(mask, maskUnits);
  TQFS_OBJECT_FIND_DATA found = {};
  PMFS_FIND_CONTEXT search = TQFSFindFirstObject(handle, &counted, &found);
  if (search == nullptr) return TQFSGetLastStatus() == kNoMatch ? SlotRead::Absent : SlotRead::Failed;
  UNICODE_STRING name = Counted(property, propertyUnits);
  PVOID value = nullptr;
  ULONG length = 0;
  // An object without the property counts as absent, so its slot cannot be mapped.
  const bool present = TQFSPropFind(found.pProperties, &name, nullptr, nullptr, &value, &length) == 0;
  if (present) {
    // Both callers pass a zeroed record, so a shorter property leaves the rest zero.
    memcpy(record, value, length < recordSize ? length : recordSize);
    *size = found.Info.ullSize;
  }
  TQFSFindClose(search);
  return present ? SlotRead::Found : SlotRead::Absent;
}

bool ReadDriveSlot(PTQFS_HANDLE handle, int32_t n) {
  WCHAR mask[] = u"PHYSICALDRIVE?";
  mask[13] = static_cast<WCHAR>(u'0' + n);
  auto* block = static_cast<EnvDriveInfo*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kDriveInfoBlockSize));
  if (block == nullptr) return false;
  const SlotRead read = ReadSlot(handle, mask, 14, u"DriveInfo", 9, block, kDriveInfoBlockSize, &StoredSizes[n]);
  // When the slot is found, the table takes over the block; otherwise it is freed here.
  if (read == SlotRead::Found)
    StoredDrives[n] = block;
  else
    EnvMemFree(ENV_HEAP_DEFAULT, block);
  return read != SlotRead::Failed;
}

bool ReadVolumeSlot(PTQFS_HANDLE handle, int32_t n) {
  WCHAR mask[] = u"?:|?:\\";
  // For n = 2 the mask becomes "C:|C:\", which is 6 units.
  mask[0] = mask[3] = static_cast<WCHAR>(u'A' + n);
  EnvVolumeInfo record = {};
  const SlotRead read = ReadSlot(handle, mask, 6, u"VolumeInfo", 10, &record, sizeof record, &StoredSizes[n]);
  // An absent volume returns true and keeps the kNoDevice mark that ReadStoredRecords set before
  // the call.
  if (read != SlotRead::Found) return read != SlotRead::Failed;
  // An archive's record is not trusted to end its texts.
  record.Label[63] = 0;
  record.FileSystemName[63] = 0;
  StoredVolumes[n] = record;
  return true;
}

ULONGLONG QueryLength(const WCHAR* path, bool wholeDrive) {
  HANDLE device = INVALID_HANDLE_VALUE;
  if (!StatusSucceeded(EnvDeviceOpenW(path, &device))) return 0;
  ULONGLONG length = 0;
  ULONG returned = 0;
  if (wholeDrive) {
    GET_LENGTH_INFORMATION info = {};
    if (StatusSucceeded(EnvDeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info,
                                           &returned, 0)))
      length = static_cast<ULONGLONG>(info.Length.QuadPart);
  } else {
    PARTITION_INFORMATION info = {};
    if (StatusSucceeded(EnvDeviceIoControl(device, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &info, sizeof info,
                                           &returned, 0)))
      length = static_cast<ULONGLONG>(info.PartitionLength.QuadPart);
  }
  EnvDeviceClose(device);
  return length;
}

}  // namespace

int32_t SlotCountOfKind() { return WholeDisks ? kDriveCount : kVolumeCount; }

bool SlotPresent(int32_t slot) {
  // The range test precedes the table access, so -1 and any typed digit may be passed.
  if (slot < 0 || slot >= SlotCountOfKind()) return false;
  return WholeDisks ? StoredDrives[slot] != nullptr : StoredVolumes[slot].DeviceType != kNoDevice;
}

bool CurrentPresent(int32_t index) {
  if (index < 0 || index >= SlotCountOfKind()) return false;
  return WholeDisks ? CurrentDrives[index] != nullptr : CurrentVolumes[index].DeviceType != kNoDevice;
}

ULONGLONG DriveCapacity(const EnvDriveInfo& drive) {
  // The cast comes first to make the product 64 bits wide: 1024 cylinders of 255 tracks, 63
  // sectors and 512 bytes are 8422686720 bytes, too many for 32 bits.
  return static_cast<ULONGLONG>(drive.Cylinders) * drive.TracksPerCylinder * drive.SectorsPerTrack *
         drive.BytesPerSector;
}

bool ReadStoredRecords(PTQFS_HANDLE handle) {
  TQFS_HEADER header = {};
  const TQFS_STATUS read = TQFSGetArchiveInfo(handle, &header);
  if (read != 0) {
    EnvDbgPrint("Backup file corrupted: %s\n", TQFSStatusText(read));
    return false;
  }
  const ULONG kinds = header.ulKinds;
  TQFSHeaderFree(&header);
  // Kind 4 sets both flags, kind 2 sets ImageJob alone, and neither bit means a file restore, so
  // WholeDisks implies ImageJob. The loop below needs WholeDisks for its slot count.
  WholeDisks = (kinds & kKindWholeDrives) != 0;
  ImageJob = (kinds & (kKindWholeDrives | kKindPartitions)) != 0;
  if (WholeDisks)
    EnvPrintf("Restore entire HDD\n");
  else if (ImageJob)
    EnvPrintf("Partition restore\n");
  else
    EnvPrintf("File restore\n");
  EnvDbgPrint("Analyzing backup, please wait...\n");

  // Clears both kinds of table, so a second call keeps nothing of an earlier archive. Each slot is
  // cleared before it is read, because the readers store only what they find.
  for (int32_t n = 0; n < kSlotCount; ++n) {
    DriveMapping[n] = -1;
    StoredSizes[n] = 0;
    if (n < kVolumeCount) StoredVolumes[n].DeviceType = kNoDevice;
    if (n < kDriveCount && StoredDrives[n] != nullptr) {
      EnvMemFree(ENV_HEAP_DEFAULT, StoredDrives[n]);
      StoredDrives[n] = nullptr;
    }
    if (n >= SlotCountOfKind()) continue;
    if (!(WholeDisks ? ReadDriveSlot(handle, n) : ReadVolumeSlot(handle, n))) return false;
  }
  return true;
}

void QueryTargetLengths() {
  WCHAR volumePath[] = u"\\??\\A:";
  for (int32_t j = 0; j < kVolumeCount; ++j) {
    volumePath[4] = static_cast<WCHAR>(u'A' + j);
    VolumeLengths[j] = !WholeDisks && CurrentVolumes[j].DeviceType == kDeviceDisk ? QueryLength(volumePath, false) : 0;
  }
  WCHAR drivePath[] = u"\\??\\PHYSICALDRIVE0";
  for (int32_t j = 0; j < kDriveCount; ++j) {
    drivePath[17] = static_cast<WCHAR>(u'0' + j);
    DriveLengths[j] = WholeDisks && CurrentDrives[j] != nullptr ? QueryLength(drivePath, true) : 0;
  }
}

// Index 2 gives "C:" or "2"; a negative one gives "?:" or "?".
void SlotName(int32_t index, WCHAR name[3]) {
  if (index < 0) {
    name[0] = u'?';
  } else {
    name[0] = static_cast<WCHAR>(WholeDisks ? u'0' + index : u'A' + index);
  }
  name[1] = WholeDisks ? 0 : u':';
  name[2] = 0;
}

SizeText SizeTextOf(ULONGLONG bytes) {
  const bool giga = bytes >= 0x40000000ull;
  // The divisors are a tenth of a GiB and of a MiB, rounded down, so v counts tenths: 1610612736
  // bytes give 15, returned as 1 and 5 with "G".
  const ULONGLONG v = bytes / (giga ? 0x6666666ull : 0x19999ull);
  return {static_cast<int32_t>(v / 10), static_cast<int32_t>(v % 10), giga ? "G" : "M"};
}
