// The restore side of the step loop and of the framing reader: one step of each phase of a restore
// handle, and the switch to the next volume file.
#pragma once

#include "native/archive/tqfs_handle.h"

TQFS_STATUS TQFSRestoreStep(PTQFS_HANDLE handle);

TQFS_STATUS TQFSRestoreHeaderStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSRestorePropertiesStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSRestoreMfsStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSRestoreDataStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSRestoreEndStep(PTQFS_HANDLE handle);

// The reader reached the end of a full volume: closes it, opens the next volume file (asking for
// the next disk while it cannot be opened) and chains a handle for it; 0x8BCE0002 on success.
TQFS_STATUS TQFSRestoreNextVolume(PTQFS_HANDLE handle);

// Largest property set a restore reads from an archive.
#define TQFS_MAX_PROPERTY_SET 0x1000000u
