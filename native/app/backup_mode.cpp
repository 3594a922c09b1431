/*
 * Runs a whole backup, from checking the target to the ending. The target is first sorted into
 * recorder or hard-disk volume, which frame->OnHardDisk then carries through the rest. After the
 * user's go-ahead the engine is loaded with the sources, and its archive is pulled into volume
 * files or onto discs. Each way out passes through ContinueEnding, which does not return, so the
 * checks need no else branches.
 */
#include "native/app/backup_mode.h"

#include "native/app/archive_stream.h"
#include "native/app/backup_sources.h"
#include "native/app/disc_recording.h"
#include "native/app/drive_survey.h"
#include "native/app/endings.h"
#include "native/app/lock_volumes.h"
#include "native/app/main_print.h"
#include "native/app/rescue_disc.h"
#include "native/app/volume_files.h"
#include "platform/cdrw/cdrw.h"
#include "platform/nt/ntstatus.h"

namespace {

constexpr WCHAR kEsc = 0x1B;

// WholeDisks is tested first and decides alone; ImageJob matters only without it.
const char* ConfirmationKindText() {
  if (WholeDisks) return "drive(s)";
  return ImageJob ? "partition(s)" : "file(s)";
}

void ShowRecorder(HANDLE recorder) {
  EnvDbgPrint("Opened drive %S\n", Context->Target);
  NTCDREC_DEVICE_INFO info = {};
  NtCdRec_GetDeviceInfo(recorder, &info);
  // The inquiry fields have fixed widths and no terminator, so the precisions 8, 16 and 4 keep the
  // output inside them.
  MainPrintf("Device vendor: |%8.8s| Device model: |%16.16s| Firmware: |%4.4s|\n", info.InquiryVendor,
             info.InquiryProduct, info.InquiryRevision);
  EnvDbgPrint("capability flags %#x\n", NtCdRecCapabilityFlags(&info));
  EnvDbgPrint("profile flags %#x\n", NtCdRecProfileFlags(&info));
}

// After the confirmation the user waits for a backup: a run that cannot start one says so.
[[noreturn]] void FailToStart(EntryFrame* frame, TQFS_STATUS status) {
  EnvPrintf("%s\n", TQFSStatusText(status));
  EnvPrintf("Backup failed\n");
  ContinueEnding(frame);
}

}  // namespace

void RunBackupMode(EntryFrame* frame) {
  EnvPrintf("\nZELMORAN System Backup\n");
  EnvPrintf("Backup mode\n\n");
  const WCHAR* target = Context->Target != nullptr ? Context->Target : u"";
  // Has to come before TargetIndex is used as an index into CurrentVolumes.
  if (TargetIndex == -1) {
    EnvPrintf("Target drive not found %S\n", target);
    ContinueEnding(frame);
  }
  DriveSurvey();

  // The target: a recorder that the recorder library opens, or a hard-disk volume.
  HANDLE recorder = nullptr;
  // This starting value is also the answer for a hard disk, which skips the open call and reaches
  // the test below unchanged. A CD/DVD drive for which the library returns the same status is
  // handled as a hard-disk target too.
  NTSTATUS status = STATUS_NO_SUCH_DEVICE;
  const ULONG deviceType = CurrentVolumes[TargetIndex].DeviceType;
  if (deviceType == kDeviceCdRom) {
    status = NtCdRec_OpenDeviceW(target, &recorder);
  } else if (deviceType != kDeviceDisk) {
    EnvPrintf("Target drive %S is not CD/DVD or HDD\n", target);
    ContinueEnding(frame);
  }
  if (status == STATUS_NO_SUCH_DEVICE) {
    // Set before the question below, whose wording depends on it.
    frame->OnHardDisk = 1;
  } else if (status < 0) {
    // NTSTATUS is signed and its top bit marks warnings and errors, so 0xC0000022 is negative and
    // ends the run.
    EnvPrintf("Open device %S failed with status %#x\n", target, status);
    ContinueEnding(frame);
  }

  EnvPrintf("This program will backup previously selected %s to %s %S\n", ConfirmationKindText(),
            frame->OnHardDisk ? "Partition" : "Recorder", target);
  EnvPrintf("Press Esc to exit or any other key to continue\n");
  if (EnvConsReadKey(nullptr, 0, FALSE) == kEsc) ContinueEnding(frame);

  if (!frame->OnHardDisk) ShowRecorder(recorder);
  // Both buffers are needed by the rescue disc already and are used again for the backup itself.
  UCHAR* layoutBuffer = static_cast<UCHAR*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kLayoutBufferSize));
  UCHAR* writeBuffer = static_cast<UCHAR*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kArchivePieceSize));
  if (layoutBuffer == nullptr || writeBuffer == nullptr) FailToStart(frame, TQFS_STATUS_NO_MEMORY);

  RecordRescueDisc(frame, layoutBuffer, writeBuffer);

  EnvPrintf("Preparing backup source, please wait...\n");
  PTQFS_HANDLE engine = TQFSCreate();
  if (engine == nullptr) FailToStart(frame, TQFSGetLastStatus());
  TQFSShowProgress(engine, TRUE);
  // AddBackupSources has already printed the reason for a refusal, so only the ending is left.
  if (AddBackupSources(engine, ScriptSpan()) != STATUS_SUCCESS) ContinueEnding(frame);

  WCHAR* volumeFileName = static_cast<WCHAR*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kVolumeNameChars * sizeof(WCHAR)));
  char* volumeFileNameAnsi = static_cast<char*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kVolumeNameChars));
  if (volumeFileName == nullptr || volumeFileNameAnsi == nullptr) FailToStart(frame, TQFS_STATUS_NO_MEMORY);
  FormVolumeFileName(volumeFileName, 1);

  if (frame->OnHardDisk) {
    WriteVolumeFiles(frame, engine, writeBuffer, volumeFileName);
  } else {
    // Only an image job locks the volumes here, and the flag keeps it from being done twice.
    if (ImageJob && !VolumesLocked) {
      LockAndDismountVolumes();
      VolumesLocked = 1;
    }
    // RecordDiscs can return with the archive unfinished and is then called again. The loop ends
    // through ArchiveFinished or a cancel; other results do not stop it by themselves.
    while (!ArchiveFinished) {
      if (RecordDiscs(Context, recorder, engine, BackupKindText, layoutBuffer, writeBuffer, volumeFileName,
                      volumeFileNameAnsi, FALSE) == STATUS_CANCELLED)
        ContinueEnding(frame);
    }
  }

  TQFSClose(engine);
  EnvMemFree(ENV_HEAP_DEFAULT, layoutBuffer);
  EnvMemFree(ENV_HEAP_DEFAULT, writeBuffer);
  // On the hard-disk path no recorder was opened and the handle is still null.
  if (!frame->OnHardDisk) NtCdRec_CloseDevice(recorder);
  EnvDbgPrint("\n");
  ContinueEnding(frame);
}
