// Preparation and release of the archive header block.
#pragma once

#include "native/archive/tqfs_types.h"

// Prepares header for writing: an empty property set when there is none; on first use the magic
// "TQFS", the creation time and version 1; always the modification time and the numbers given.
TQFS_STATUS TQFSHeaderInit(PTQFS_HEADER header, ULONG diskNumber, ULONG volumeNumber);

// Releases the description and the property set and zeroes the header.
VOID TQFSHeaderFree(PTQFS_HEADER header);
