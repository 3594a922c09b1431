// One step of each backup phase; each returns its status (0x8BCE0002: the volume became full).
#pragma once

#include "native/archive/tqfs_handle.h"

TQFS_STATUS TQFSBackupHeaderStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSBackupPropertiesStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSBackupMfsStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSBackupDataStep(PTQFS_HANDLE handle);
TQFS_STATUS TQFSBackupEndStep(PTQFS_HANDLE handle);
