// Opening a restore handle on the first volume file of an archive.
#include "native/archive/tqfs_file_callback.h"
#include "native/archive/tqfs_handle.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_status.h"
#include "native/archive/tqfs_step.h"
#include "native/env/env.h"

namespace {

// Everything the opening made goes, each part once; the header may hold any magic by now.
PTQFS_HANDLE Fail(PTQFS_HANDLE h, TQFS_STATUS status) {
  // The context is null until TQFSOpen has attached it, so earlier failures skip the callback.
  if (h->pVolumeContext != nullptr) h->pfnVolume(h->pVolumeContext, TQFS_VOLUME_CLOSE, nullptr, 0, nullptr);
  TQFSRelease(h);
  // Set last, so that nothing done during the release can replace the status the caller is to see.
  TQFSSetLastStatus(status);
  return nullptr;
}

}  // namespace

PTQFS_HANDLE TQFSOpen(PCUNICODE_STRING name) {
  if (name == nullptr || name->Buffer == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
    return nullptr;
  }
  PTQFS_HANDLE h = TQFSNewHandle(TQFS_MODE_RESTORE);
  if (h == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
    return nullptr;
  }
  h->pfnVolume = TQFSFileCallback;
  TQFS_STATUS status = TQFSReserveRings(h);
  if (TQFS_FAILED(status)) return Fail(h, status);
  h->Header.pProperties = TQFSPropCreate();
  if (h->Header.pProperties == nullptr) return Fail(h, TQFS_STATUS_NO_MEMORY);

  PTQFS_FILE_CONTEXT context = (PTQFS_FILE_CONTEXT)EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, sizeof(TQFS_FILE_CONTEXT));
  if (context == nullptr) return Fail(h, TQFS_STATUS_NO_MEMORY);
  // Zeroed memory does not say "no file"; the marker has to be set explicitly.
  context->hFile = TQFS_NO_HANDLE;
  if (!NT_SUCCESS(EnvStringDuplicate(&context->FileName, name))) {
    // The context is not attached to the handle yet, so Fail would not release it.
    EnvMemFree(TQFS_HEAP, context);
    return Fail(h, TQFS_STATUS_NO_MEMORY);
  }
  // From here on the handle owns the context, and Fail closes it through the callback.
  h->pVolumeContext = context;

  // An archive whose properties cannot be read does not open: the caller gets null and the read's
  // status.
  status = TQFSRead(h, TQFS_FLAG_DONE | TQFS_PHASE_PROPERTIES, nullptr, 0, nullptr);
  if (TQFS_FAILED(status)) return Fail(h, status);
  TQFSSetLastStatus(TQFS_STATUS_OK);
  return h;
}
