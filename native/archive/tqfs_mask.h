// Wildcard search over the object table, in pre-order from the root.
#pragma once

#include "native/archive/tqfs_mfs.h"

typedef struct _MFS_FIND_CONTEXT {
  ULONG ulIndex;        // the current match
  PMFS pTable;
  UNICODE_STRING Mask;  // owned: upper-cased, runs of three or more '*' shortened to two
} MFS_FIND_CONTEXT, *PMFS_FIND_CONTEXT;

typedef struct _TQFS_OBJECT_FIND_DATA {
  TQFS_OBJECT_INFO Info;                // copy of the entry's property "0"
  PUNICODE_STRING pName;                // into the table
  PTQFS_PROPERTY_SET pProperties;       // into the table
} TQFS_OBJECT_FIND_DATA, *PTQFS_OBJECT_FIND_DATA;

// A search positioned on the first match, or null with the last status (0x80000006: no match).
PMFS_FIND_CONTEXT MFSFindFirst(PMFS table, PCUNICODE_STRING mask, PTQFS_OBJECT_FIND_DATA findData);
TQFS_STATUS MFSFindClose(PMFS_FIND_CONTEXT context);

// 0 when the upper-cased name matches the mask list ('|' alternatives; '**', '*', '/', '?').
ULONG MFSMatchMask(const WCHAR* mask, ULONG maskUnits, const WCHAR* name, ULONG nameUnits);
