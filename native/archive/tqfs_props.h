// Property sets: named, typed values kept as a run of packed records, stored in volume files
// exactly as the bytes of their sets. Pointers handed out point into the set's buffer and stay
// valid until the set is next changed.
#pragma once

#include "native/archive/tqfs_types.h"

// A new zeroed set, or null with the last status 0xCBCE0002.
PTQFS_PROPERTY_SET TQFSPropCreate(void);

// Adds (or replaces, the new record going last) the property name. valueLength counts a string's
// terminator; a null value stores zeros. type: kind 1 string or 2 binary, 0x10 for the engine.
TQFS_STATUS TQFSPropAdd(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name, const VOID* value,
                        ULONG valueLength, ULONG type);
TQFS_STATUS TQFSPropAddBinary(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name, const VOID* data,
                              ULONG length, BOOLEAN engine);
TQFS_STATUS TQFSPropAddString(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name,
                              PCUNICODE_STRING value, BOOLEAN engine);

// Finds the record whose name equals name (whole name and terminator). Each output may be null.
TQFS_STATUS TQFSPropFind(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name, PULONG type,
                         PULONG index, PVOID* value, PULONG valueLength);
// The record at index; name points at its zero-terminated name.
TQFS_STATUS TQFSPropGet(PTQFS_PROPERTY_SET set, ULONG index, PULONG type, PCWSTR* name,
                        PVOID* value, PULONG valueLength);
ULONG TQFSPropGetCount(PTQFS_PROPERTY_SET set);

// Value of record n of a packed run whose records are known to be sound (the run was accepted by
// TQFSPropRebuildIndex or built by TQFSPropAdd).
PVOID TQFSPropRecordValue(const VOID* run, ULONG n);

TQFS_STATUS TQFSPropDelete(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name);
TQFS_STATUS TQFSPropDeleteAt(PTQFS_PROPERTY_SET set, ULONG index);

// Recomputes count and offsets from the record bytes; 0xCBCE000D when they are not a sound run.
// Property bytes read from a volume file are trusted only after this accepted them.
TQFS_STATUS TQFSPropRebuildIndex(PTQFS_PROPERTY_SET set);

// Adds every record of source to destination; records that cannot be read or added are skipped.
TQFS_STATUS TQFSPropCopy(PTQFS_PROPERTY_SET destination, PTQFS_PROPERTY_SET source);

// Releases both rings and zeroes the set.
TQFS_STATUS TQFSPropClear(PTQFS_PROPERTY_SET set);
// Clears the set, then releases a set made by TQFSPropCreate.
TQFS_STATUS TQFSPropDestroy(PTQFS_PROPERTY_SET set);
