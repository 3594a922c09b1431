// The drive-mapping dialog: which current partition or drive receives each stored object.
#pragma once

#include "native/archive/tqfs_api.h"

// 0 after the chosen pairs were handed to the engine; 0xC0000001 when the archive header
// cannot be read or the user ends the dialog with Esc.
NTSTATUS RestoreMappingDialog(PTQFS_HANDLE handle);
