/*
 * Works in two passes over the surveyed letters: the first opens, locks and dismounts the volumes,
 * the second closes them. The handles are kept until then because closing one gives up its lock.
 * DriveSurvey has to have filled CurrentVolumes beforehand.
 */
#include "native/app/lock_volumes.h"

#include "native/app/drive_survey.h"
#include "native/app/program_state.h"
#include "platform/nt/ntdisk.h"

void LockAndDismountVolumes() {
  HANDLE locked[kVolumeCount];
  WCHAR path[] = u"\\??\\A:";
  for (int32_t i = 0; i < kVolumeCount; ++i) {
    locked[i] = INVALID_HANDLE_VALUE;
    // Letters without a volume carry kNoDevice and drop out here as well.
    if (CurrentVolumes[i].DeviceType != kDeviceDisk || i == TargetIndex || i == RestoreSourceIndex) continue;
    path[4] = static_cast<WCHAR>(u'A' + i);
    HANDLE volume = INVALID_HANDLE_VALUE;
    if (!StatusSucceeded(EnvDeviceOpenW(path, &volume))) continue;
    locked[i] = volume;
    ULONG returned = 0;
    EnvFileIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned);
    EnvFileIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned);
  }
  for (int32_t i = 0; i < kVolumeCount; ++i) {
    if (locked[i] == INVALID_HANDLE_VALUE) continue;
    EnvDeviceClose(locked[i]);
    locked[i] = INVALID_HANDLE_VALUE;
  }
}
