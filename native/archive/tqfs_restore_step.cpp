// Restoring is not built yet: the restore branches of the step loop and of the reader fail cleanly.
#include "native/archive/tqfs_restore_step.h"

#include "native/archive/tqfs_status.h"

TQFS_STATUS TQFSRestoreStep(PTQFS_HANDLE) { return TQFS_STATUS_INVALID_OPERATION; }

TQFS_STATUS TQFSRestoreNextVolume(PTQFS_HANDLE) { return TQFS_STATUS_INVALID_OPERATION; }
