// The engine's default volume I/O routine over volume files.
#pragma once

#include "native/archive/tqfs_types.h"

// context is a TQFS_FILE_CONTEXT; operations 1 open, 2 read (opening first when needed), 6 close.
TQFS_STATUS TQFSFileCallback(PVOID context, ULONG operation, PVOID buffer, ULONG length, PULONG done);
