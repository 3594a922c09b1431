// The switch of a restore to the next volume file, with the console prompt for the next disk while
// that file cannot be opened.
#include <cstring>

#include "native/archive/tqfs_file_callback.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_restore_step.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

const WCHAR kEnter = 13;
const WCHAR kEsc = 27;
// Pause between key reads while there is no keyboard.
const ULONG kNoKeyboardDelayMs = 1000;

// Enter or Esc; without a keyboard the prompt says so once and waits for one to answer.
WCHAR ReadEnterOrEsc() {
  bool noted = false;
  for (;;) {
    const WCHAR key = EnvConsReadKey(nullptr, 0, FALSE);
    if (key == kEnter || key == kEsc) return key;
    if (key == (WCHAR)ENV_KEY_NONE) {
      if (!noted) EnvPrintf("No keyboard\n");
      noted = true;
      EnvDelay(kNoKeyboardDelayMs);
    }
  }
}

const CHAR* VolumeName(PTQFS_HANDLE h) {
  if (h->pfnVolume != TQFSFileCallback) return "";
  return TQFSPrintablePath(TQFSNtPath(&((PTQFS_FILE_CONTEXT)h->pVolumeContext)->FileName));
}

// Opens the next volume file, asking for the disk that holds it while it cannot be opened.
TQFS_STATUS OpenNext(PTQFS_HANDLE h) {
  TQFS_STATUS status = h->pfnVolume(h->pVolumeContext, TQFS_VOLUME_OPEN, nullptr, 0, nullptr);
  if (status != TQFS_STATUS_CANT_OPEN) return status;
  while (status == TQFS_STATUS_CANT_OPEN) {
    EnvPrintf("\n\r");
    EnvPrintf("Insert disk # %li and press ENTER to continue (or ESC to abort restore)", (LONG)(h->Header.ulDiskNum + 1));
    const WCHAR key = ReadEnterOrEsc();
    EnvPrintf("\n\r");
    if (key == kEsc) return TQFS_STATUS_CANCELLED;
    status = h->pfnVolume(h->pVolumeContext, TQFS_VOLUME_OPEN, nullptr, 0, nullptr);
    if (status == TQFS_STATUS_CANT_OPEN)
      EnvPrintf("WARNING: Wrong disk (disk with \"%s\" file expected).", VolumeName(h));
  }
  if (TQFS_SUCCESS(status)) h->Header.ulDiskNum++;
  return status;
}

}  // namespace

TQFS_STATUS TQFSRestoreNextVolume(PTQFS_HANDLE h) {
  if (h->pfnVolume == nullptr) return TQFS_STATUS_END_OF_BACKUP;
  TQFS_STATUS status = h->pfnVolume(h->pVolumeContext, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr);
  if (TQFS_FAILED(status)) return status;
  h->Header.ulFileNum++;
  if (h->pfnVolume == TQFSFileCallback) {
    status = TQFSVolumeFileName(&((PTQFS_FILE_CONTEXT)h->pVolumeContext)->FileName, h->Header.ulFileNum);
    if (TQFS_FAILED(status)) return status;
  }
  status = OpenNext(h);
  if (TQFS_FAILED(status)) return status;
  TQFSProgressUpdate(&h->Progress, 0, TRUE);

  PTQFS_HANDLE next = TQFSNewChained(h);
  if (next == nullptr) return TQFS_STATUS_NO_MEMORY;
  // The chained handle reads a description and header properties of its own.
  memcpy(&next->Header, &h->Header, TQFS_HEADER_PAYLOAD_SIZE);
  next->pfnVolume = h->pfnVolume;
  next->pVolumeContext = h->pVolumeContext;
  h->pNextVolume = next;
  return TQFS_STATUS_MAX_FILE_SIZE;
}
