// Checks on the object names and kinds an archive's object table carries, before the restore uses
// them to form target paths.
#pragma once

#include "native/archive/tqfs_types.h"

// 0 when the full name of table entry index is a sound object name: entry 0 is the root '\'; any
// other is built of non-empty components other than "." and "..", holds no NUL, '/' or control
// character, a ':' only behind a leading drive letter, and no backslash in front; only a volume
// root such as C:\ ends with one. 0xCBCE000C otherwise.
TQFS_STATUS TQFSCheckStoredName(ULONG index, PCUNICODE_STRING fullName);

// 0 when kind agrees with the class of the name (root, volume root, partition, whole drive, or a
// directory or file path); 0xCBCE0010 otherwise.
TQFS_STATUS TQFSCheckObjectKind(PCUNICODE_STRING fullName, ULONG kind);
