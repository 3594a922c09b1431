// The restore mapping table: (name in the archive, target) prefix pairs, tried in the order they
// were added.
#pragma once

#include "native/archive/tqfs_handle.h"

// Appends owned copies of a pair to a restore handle's table; 0xCBCE0016 on any other handle. A
// failure releases the whole table.
TQFS_STATUS TQFSAddMapping(PTQFS_HANDLE handle, PCUNICODE_STRING from, PCUNICODE_STRING to);

// NT path of the target of an object name, through the first pair whose archive-side prefix covers
// the name at a component boundary; pairIndex (optional) receives the pair used, -1 for none (the
// name's own NT path then). Valid until the next call of this routine or of TQFSNtPath. Null with
// the last status set: 0xCBCE000C when the target would not lie under the pair's target prefix.
PCWSTR TQFSMappedPath(PTQFS_MAPPING_TABLE table, PCUNICODE_STRING name, PLONG pairIndex);

// Creates the directory levels of pair pairIndex's target (not the part behind its last
// backslash), once per pair; 0 for pairIndex -1.
TQFS_STATUS TQFSCreateMappingDirs(PTQFS_MAPPING_TABLE table, LONG pairIndex);
