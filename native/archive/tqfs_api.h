// The engine's entry points besides creation, opening, reading and closing (tqfs_handle.h,
// tqfs_step.h) and the mapping pairs (tqfs_mappings.h).
#pragma once

#include "native/archive/tqfs_handle.h"
#include "native/archive/tqfs_mask.h"

TQFS_STATUS TQFSAddObject(PTQFS_HANDLE handle, PCUNICODE_STRING name);
TQFS_STATUS TQFSSetStringProperty(PTQFS_HANDLE handle, PCUNICODE_STRING name, PCUNICODE_STRING value,
                                  BOOLEAN engine);
TQFS_STATUS TQFSSetBinaryProperty(PTQFS_HANDLE handle, PCUNICODE_STRING name, const VOID* data, ULONG length,
                                  BOOLEAN engine);
// The previous setting; FALSE for a missing handle.
BOOLEAN TQFSShowProgress(PTQFS_HANDLE handle, BOOLEAN on);
// A copy of the header with its own description and property set (TQFSHeaderFree releases them).
TQFS_STATUS TQFSGetArchiveInfo(PTQFS_HANDLE handle, PTQFS_HEADER header);
// An owned copy of the archive description; empty (length 0, no buffer) when there is none.
TQFS_STATUS TQFSGetComment(PTQFS_HANDLE handle, PUNICODE_STRING comment);
// Prepares the object table (a restore handle reads it on first use), then searches it with the
// mask: the search positioned on the first match, or null with the last status set.
PMFS_FIND_CONTEXT TQFSFindFirstObject(PTQFS_HANDLE handle, PCUNICODE_STRING mask, PTQFS_OBJECT_FIND_DATA findData);
TQFS_STATUS TQFSFindClose(PMFS_FIND_CONTEXT context);
