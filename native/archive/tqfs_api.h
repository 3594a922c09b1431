// The engine's entry points for a backup, besides creation, reading and closing (tqfs_handle.h,
// tqfs_step.h).
#pragma once

#include "native/archive/tqfs_handle.h"

TQFS_STATUS TQFSAddObject(PTQFS_HANDLE handle, PCUNICODE_STRING name);
TQFS_STATUS TQFSSetStringProperty(PTQFS_HANDLE handle, PCUNICODE_STRING name, PCUNICODE_STRING value,
                                  BOOLEAN engine);
TQFS_STATUS TQFSSetBinaryProperty(PTQFS_HANDLE handle, PCUNICODE_STRING name, const VOID* data, ULONG length,
                                  BOOLEAN engine);
// The previous setting; FALSE for a missing handle.
BOOLEAN TQFSShowProgress(PTQFS_HANDLE handle, BOOLEAN on);
// A copy of the header with its own description and property set (TQFSHeaderFree releases them).
TQFS_STATUS TQFSGetArchiveInfo(PTQFS_HANDLE handle, PTQFS_HEADER header);
