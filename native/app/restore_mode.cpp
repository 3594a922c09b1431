#include "native/app/restore_mode.h"

#include "native/app/backup_set_search.h"
#include "native/app/drive_letter.h"
#include "native/app/drive_survey.h"
#include "native/app/endings.h"
#include "native/app/lock_volumes.h"
#include "native/app/main_guard.h"
#include "native/app/restore_dialog.h"
#include "native/archive/tqfs_api.h"
#include "native/archive/tqfs_step.h"
#include "platform/nt/ntstatus.h"

namespace {

constexpr ULONG kStateEnd = 0x10;

[[noreturn]] void Fail(const EntryFrame* frame) {
  EnvPrintf("Restore failed\n");
  RebootEnding(frame);
}

// The Header's path as a terminated string where it stands in the script text, without an NT
// prefix; an empty string when there is none.
UNICODE_STRING ScriptedPath() {
  UNICODE_STRING path = {};
  if (RestoreSource.Buffer == nullptr) return path;
  WCHAR* text = const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(RestoreSource.Buffer));
  uint32_t units = RestoreSource.Count;
  text[units] = 0;  // over the attribute's closing quote
  if (units >= 4 && text[0] == u'\\' && text[1] == u'?' && text[2] == u'?' && text[3] == u'\\') {
    text += 4;
    units -= 4;
  }
  path.Buffer = text;
  path.Length = static_cast<USHORT>(units * sizeof(WCHAR));
  path.MaximumLength = path.Length;
  return path;
}

bool HasDriveLetter(const UNICODE_STRING& path) {
  return path.Length >= 2 * sizeof(WCHAR) && DriveLetterToIndex(path.Buffer[0]) != -1 && path.Buffer[1] == u':';
}

void ReadToTheEnd(void* handle) { TQFSRead(static_cast<PTQFS_HANDLE>(handle), kStateEnd, nullptr, 0, nullptr); }
void CloseEngine(void* handle) { TQFSClose(static_cast<PTQFS_HANDLE>(handle)); }

}  // namespace

void RunRestoreMode(EntryFrame* frame) {
  EnvPrintf("\nZELMORAN System Backup\n");
  EnvPrintf("Restore mode\n\n");
  // A restore has no backup target: every volume but the one with the backup files is locked.
  TargetIndex = -1;
  DriveSurvey();

  UNICODE_STRING path = {};
  if (RescueMode) {
    if (FindBackupSet(&path) != STATUS_SUCCESS) {
      EnvPrintf("Restore aborted\n");
      RebootEnding(frame);
    }
  } else {
    path = ScriptedPath();
  }
  EnvPrintf("Restoring from %S\n", path.Buffer != nullptr ? path.Buffer : u"");
  if (!HasDriveLetter(path)) Fail(frame);

  RestoreSourceIndex = DriveLetterToIndex(path.Buffer[0]);
  if (CurrentVolumes[RestoreSourceIndex].DeviceType == kDeviceDisk) frame->OnHardDisk = 1;

  PTQFS_HANDLE engine = TQFSOpen(&path);
  if (engine == nullptr) Fail(frame);
  // The machine restarts after a failure, so the handle is left open.
  if (RestoreMappingDialog(engine) != STATUS_SUCCESS) Fail(frame);

  EnvPrintf("Preparing to restore...\n");
  if (ImageJob && !VolumesLocked) {
    LockAndDismountVolumes();
    VolumesLocked = 1;
  }
  TQFSShowProgress(engine, TRUE);
  MainGuardedCall("TQFSRead", ReadToTheEnd, engine);
  MainGuardedCall("TQFSClose", CloseEngine, engine);
  EnvPrintf("\n");
  RebootEnding(frame);
}
