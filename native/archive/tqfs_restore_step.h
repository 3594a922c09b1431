// The restore side of the step loop and of the framing reader. Restoring is not built yet: both
// entries fail with the invalid-operation status.
#pragma once

#include "native/archive/tqfs_handle.h"

TQFS_STATUS TQFSRestoreStep(PTQFS_HANDLE handle);
// The reader reached the end of a size-limited volume and would open the next volume file.
TQFS_STATUS TQFSRestoreNextVolume(PTQFS_HANDLE handle);
