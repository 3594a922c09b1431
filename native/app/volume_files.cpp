#include "native/app/volume_files.h"

#include "native/app/archive_stream.h"
#include "native/app/disc_recording.h"
#include "native/app/endings.h"
#include "native/app/lock_volumes.h"
#include "platform/nt/crt.h"
#include "platform/nt/ntioapi.h"
#include "platform/nt/ntstatus.h"

namespace {

constexpr ULONG kPathChars = 8 + kVolumeNameChars;  // "\??\", the target, a backslash and the name
constexpr ULONG kShownFrom = 4;                     // messages leave out "\??\"

void FormVolumePath(WCHAR* path, const WCHAR* name) {
  swprintf(path, kPathChars, u"\\??\\%s\\%s", Context->Target, name);
}

void WaitForKey() { EnvConsReadKey(nullptr, 0, FALSE); }

// Nothing of a broken set may stay behind looking like a backup: a file that cannot be removed
// is named, so nobody takes it for one.
void RemoveVolumeFiles(ULONG created) {
  WCHAR name[kVolumeNameChars];
  WCHAR path[kPathChars];
  for (ULONG number = 1; number <= created; ++number) {
    FormVolumeFileName(name, number);
    FormVolumePath(path, name);
    const NTSTATUS status = EnvFileDeleteW(path);
    if (!StatusSucceeded(status) && status != STATUS_OBJECT_NAME_NOT_FOUND)
      EnvPrintf("Cannot remove incomplete backup file %S\n", path + kShownFrom);
  }
  EnvPrintf("Backup failed\n");
}

// The following volume files of the set this backup replaced (its own family only: .xbn after
// an .xbk, .fbn after an .fbk), so a restore never meets one of them behind the new set.
void RemoveReplacedFollowers(ULONG created) {
  WCHAR name[kVolumeNameChars];
  WCHAR path[kPathChars];
  for (ULONG number = created + 1;; ++number) {
    FormVolumeFileName(name, number);
    FormVolumePath(path, name);
    // The numbers run without gaps: the first that is not there ends the set.
    if (!StatusSucceeded(EnvFileSetAttributesW(path, 0x80))) return;
    if (!StatusSucceeded(EnvFileDeleteW(path))) EnvPrintf("Cannot remove old backup file %S\n", path + kShownFrom);
  }
}

// The backup ended as failed: the volume files made so far go. A failure of a volume file itself,
// shown here rather than by the engine, waits for a key before Windows goes on starting.
[[noreturn]] void EndFailed(EntryFrame* frame, ULONG created, bool askForKey) {
  if (created != 0) RemoveVolumeFiles(created);
  if (askForKey) {
    EnvPrintf("Press any key to exit backup\n");
    WaitForKey();
  }
  ContinueEnding(frame);
}

}  // namespace

void FormVolumeFileName(WCHAR* name, ULONG number) {
  const WCHAR* kind = ImageJob ? u"x" : u"f";
  if (number == 1) swprintf(name, kVolumeNameChars, u"BackupData.001.%sbk", kind);
  else swprintf(name, kVolumeNameChars, u"BackupData.%03li.%sbn", static_cast<int32_t>(number), kind);
}

void WriteVolumeFiles(EntryFrame* frame, PTQFS_HANDLE engine, UCHAR* writeBuffer, WCHAR* volumeFileName) {
  ULONG finished = 0;  // the volume counter
  ULONG created = 0;
  bool replacing = false;  // a set of an earlier backup begins with the first file
  WCHAR path[kPathChars];
  for (;;) {
    FormVolumePath(path, volumeFileName);
    // The attribute change succeeds only on a file that exists.
    const bool existed = StatusSucceeded(EnvFileSetAttributesW(path, 0x80));
    if (created == 0) replacing = existed;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!StatusSucceeded(EnvFileCreateW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &file))) {
      EnvPrintf("Can't create backup file %S\n", path + kShownFrom);
      EndFailed(frame, created, true);
    }
    ++created;
    if (!ArchiveVolumeCall(TQFSSetMaxFileSize(engine, kMaxVolumeFileSize, 0), false)) {
      EnvFileClose(file);
      EndFailed(frame, created, false);
    }
    if (ImageJob && !VolumesLocked) {
      LockAndDismountVolumes();
      VolumesLocked = 1;
    }
    while (ArchiveStreamRead(engine, writeBuffer, 0, kArchivePieceSize)) {
      ULONG written = 0;
      NTSTATUS status = EnvFileWrite(file, writeBuffer, kArchivePieceSize, &written);
      if (!StatusSucceeded(status) || written != kArchivePieceSize) {
        EnvPrintf("Can't write to backup file %S\n", path + kShownFrom);
        EnvFileClose(file);
        EndFailed(frame, created, true);
      }
    }
    EnvFileClose(file);
    if (ArchiveFinished) {
      if (ArchiveFailed) EndFailed(frame, created, false);
      if (replacing) RemoveReplacedFollowers(created);
      return;
    }
    // The engine reported the volume full: the next file continues the archive.
    ++finished;
    FormVolumeFileName(volumeFileName, finished + 1);
    if (!ArchiveVolumeCall(TQFSNextVolume(engine, FALSE), false)) EndFailed(frame, created, false);
  }
}
