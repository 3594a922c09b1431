// The step function: runs a handle's state machine far enough to fill the caller's buffer with
// archive bytes (backup) or to reach a target state (restore).
#pragma once

#include "native/archive/tqfs_handle.h"

TQFS_STATUS TQFSRead(PTQFS_HANDLE handle, ULONG target, PVOID buffer, ULONG length, PULONG done);
