#include "native/app/drive_survey.h"

#include "native/app/program_state.h"
#include "platform/nt/ntdisk.h"
#include "platform/nt/ntrtl.h"

EnvVolumeInfo CurrentVolumes[kVolumeCount];
EnvDriveInfo* CurrentDrives[kDriveCount];

NTSTATUS QueryDriveInfo(HANDLE disk, EnvDriveInfo* info, ULONG* size) {
  if (info == nullptr || size == nullptr || *size < kDriveInfoLayoutOffset + 8) return STATUS_INVALID_PARAMETER;
  UCHAR* record = reinterpret_cast<UCHAR*>(info);
  ULONG returned = 0;
  // The geometry gets exactly its own 24 bytes, so it can never reach into the layout.
  NTSTATUS status = EnvDeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0,
                                       record + kDriveInfoGeometryOffset, kDriveInfoGeometrySize, &returned, 0);
  if (!StatusSucceeded(status)) return status;
  returned = 0;
  status = EnvDeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, record + kDriveInfoLayoutOffset,
                              *size - kDriveInfoLayoutOffset, &returned, 0);
  if (!StatusSucceeded(status)) return status;
  *size = kDriveInfoLayoutOffset + returned;
  info->RecordSize = *size;
  return status;
}

void DriveSurvey() {
  EnvPrintf("Getting drive layout information, please wait...\n");
  WCHAR volumePath[] = u"\\??\\A:";
  for (int32_t i = 0; i < kVolumeCount; ++i) {
    volumePath[4] = static_cast<WCHAR>(u'A' + i);
    CurrentVolumes[i].DeviceType = kNoDevice;
    if (StatusSucceeded(EnvVolumeGetInfo(volumePath, nullptr, &CurrentVolumes[i]))) continue;
    CurrentVolumes[i].DeviceType = kNoDevice;
    // A CD/DVD drive without a readable disc (an empty tray, a blank disc) answers no volume
    // query but its device type; it stays a CD-ROM drive, so a recorder in it can be a target.
    ULONG deviceType = 0, characteristics = 0;
    if (StatusSucceeded(EnvVolumeGetDeviceType(volumePath, nullptr, &deviceType, &characteristics)) &&
        deviceType == kDeviceCdRom) {
      RtlZeroMemory(&CurrentVolumes[i], sizeof CurrentVolumes[i]);
      CurrentVolumes[i].DeviceType = kDeviceCdRom;
      CurrentVolumes[i].Characteristics = characteristics;
    }
  }

  WCHAR drivePath[] = u"\\??\\PHYSICALDRIVE0";
  EnvDriveInfo* spare = nullptr;  // a block left over from a drive that was not taken
  for (int32_t n = 0; n < kDriveCount; ++n) {
    // A repeated survey replaces the blocks of the one before.
    if (CurrentDrives[n] != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, CurrentDrives[n]);
    CurrentDrives[n] = nullptr;
    if (spare == nullptr)
      spare = static_cast<EnvDriveInfo*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kDriveInfoBlockSize));
    if (spare == nullptr) continue;
    RtlZeroMemory(spare, kDriveInfoBlockSize);
    drivePath[17] = static_cast<WCHAR>(u'0' + n);
    HANDLE disk = INVALID_HANDLE_VALUE;
    if (!StatusSucceeded(EnvDeviceOpenW(drivePath, &disk))) continue;
    ULONG size = kDriveInfoBlockSize;
    if (StatusSucceeded(QueryDriveInfo(disk, spare, &size))) {
      CurrentDrives[n] = spare;
      spare = nullptr;
    }
    EnvDeviceClose(disk);
  }
  if (spare != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, spare);
}
