// The drive survey: every volume A to Z and physical drive 0 to 9, once per mode.
#pragma once

#include "native/app/drive_info.h"
#include "native/env/env.h"

constexpr int32_t kVolumeCount = 26;
constexpr int32_t kDriveCount = 10;
constexpr ULONG kNoDevice = 0xFFFFFFFFu;  // device type of a letter without a volume

// Device types of EnvVolumeInfo the program tells apart.
constexpr ULONG kDeviceCdRom = 2;
constexpr ULONG kDeviceDisk = 7;

// One record per letter (index = DriveLetterToIndex); DeviceType kNoDevice: no volume.
extern EnvVolumeInfo CurrentVolumes[kVolumeCount];
// One block per physical drive, or null when the drive is absent or could not be queried.
extern EnvDriveInfo* CurrentDrives[kDriveCount];

// Fills CurrentVolumes and CurrentDrives; a drive that cannot be surveyed is simply absent.
void DriveSurvey();

// Fills one EnvDriveInfo from an open disk handle; on success *size and RecordSize become
// 32 + the layout's byte count. *size is the block's size in bytes on entry.
NTSTATUS QueryDriveInfo(HANDLE disk, EnvDriveInfo* info, ULONG* size);
