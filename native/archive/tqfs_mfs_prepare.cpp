// A handle's object table: made on first use, finalized once before the first archive byte.
#include "native/archive/tqfs_handle.h"
#include "native/archive/tqfs_status.h"
#include "native/archive/tqfs_step.h"

// Gives a handle its object table and readies it for writing. MFSEnsure creates the table once
// and, in restore mode, has TQFSRead run to the table phase; MFSPrepare builds on it, finalizes
// the tree, and sets the progress total and the header's kind bits.
TQFS_STATUS MFSEnsure(PTQFS_HANDLE handle) {
  if (handle == nullptr) return TQFS_STATUS_NO_HANDLE;
  if (handle->pMfs == nullptr) {
    handle->pMfs = MFSCreate();
    if (handle->pMfs == nullptr) return TQFSGetLastStatus();
  }
  if (handle->ulMode & TQFS_MODE_RESTORE) return TQFSRead(handle, TQFS_FLAG_DONE | TQFS_PHASE_MFS, nullptr, 0, nullptr);
  return TQFS_STATUS_OK;
}

TQFS_STATUS MFSPrepare(PTQFS_HANDLE handle) {
  TQFS_STATUS status = MFSEnsure(handle);
  if (TQFS_FAILED(status)) return status;
  // A table with nothing but the root leaves ulKinds at 0 and passes here again; MFSFinalize then
  // returns at once.
  if (handle->pMfs->bFinal && handle->Header.ulKinds != 0) return TQFS_STATUS_OK;
  status = MFSFinalize(handle->pMfs);
  if (TQFS_FAILED(status)) return status;
  const PTQFS_OBJECT_INFO root = MFSObjectInfo(&handle->pMfs->pEntries[0]);
  // The weight per object lets empty files count towards progress too.
  handle->Progress.ullTotal =
      (root != nullptr ? root->ullSize : 0) + (ULONGLONG)TQFS_OBJECT_WEIGHT * handle->pMfs->ulCount;
  TQFSComputeKinds(handle);
  return TQFS_STATUS_OK;
}

VOID TQFSComputeKinds(PTQFS_HANDLE handle) {
  if (handle == nullptr) return;
  handle->Header.ulKinds = 0;
  if (handle->pMfs == nullptr) return;
  for (ULONG i = 0; i < handle->pMfs->ulCount; i++) {
    const PTQFS_OBJECT_INFO info = MFSObjectInfo(&handle->pMfs->pEntries[i]);
    const ULONG kind = info != nullptr ? info->ulKind : 0;
    if (kind == TQFS_OBJECT_ROOT) continue;
    // A drive and a file together give 4 | 1 = 5. An object without information counts as a file.
    handle->Header.ulKinds |= kind == TQFS_OBJECT_PHYSICAL_DRIVE ? 4u : kind == TQFS_OBJECT_PARTITION ? 2u : 1u;
  }
}
