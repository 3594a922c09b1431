// The object table MFS: one entry per object of an archive, with its full name, its place in the
// tree and its property set, whose record 0 is the object's TQFS_OBJECT_INFO.
#pragma once

#include "native/archive/tqfs_types.h"

// Object kinds. Bit 0: the object has a data stream; bit 2: it can be a parent.
#define TQFS_OBJECT_HAS_DATA 0x1u
#define TQFS_OBJECT_CONTAINER 0x4u
#define TQFS_OBJECT_FILE 1u
#define TQFS_OBJECT_PARTITION 3u
#define TQFS_OBJECT_DIRECTORY 4u
#define TQFS_OBJECT_ROOT 12u
#define TQFS_OBJECT_VOLUME_ROOT 20u
#define TQFS_OBJECT_PHYSICAL_DRIVE 33u

// Status of a name that would not fit a counted string once the engine builds on it.
#define TQFS_STATUS_BAD_NAME 0xC000000Du

// Entries are allocated this many at a time; the table never holds more than the cap.
#define MFS_GROWTH 4096u
#define MFS_MAX_ENTRIES 0x00800000u

// Value of every object's property "0", stored in volume files: its layout is fixed.
#pragma pack(push, 1)
typedef struct _TQFS_OBJECT_INFO {
  ULONG ulKind;
  ULONG ulAttributes;
  LONGLONG llCreationTime;
  LONGLONG llLastAccessTime;
  LONGLONG llLastWriteTime;
  LONGLONG llChangeTime;
  ULONGLONG ullSize;
  ULONG ulOtherChildren;      // direct children that are not containers
  ULONG ulContainerChildren;  // direct children that are containers
  ULONG ulFirstVolume;
  ULONG ulLastVolume;
  ULONG ulFirstDisk;
  ULONG ulLastDisk;
} TQFS_OBJECT_INFO, *PTQFS_OBJECT_INFO;
#pragma pack(pop)
static_assert(sizeof(TQFS_OBJECT_INFO) == 72);
static_assert(offsetof(TQFS_OBJECT_INFO, ullSize) == 40);
static_assert(offsetof(TQFS_OBJECT_INFO, ulOtherChildren) == 48);
static_assert(offsetof(TQFS_OBJECT_INFO, ulFirstVolume) == 56);
static_assert(offsetof(TQFS_OBJECT_INFO, ulLastDisk) == 68);

typedef struct _MFS_ENTRY {
  ULONG ulParent;     // index of the parent entry (0, the root, for top-level objects)
  ULONG ulPosition;   // place in the parent's children list
  TQFS_RING Children; // ULONG indices, in index order
  UNICODE_STRING Name;          // owned full name without the NT prefix
  TQFS_PROPERTY_SET Properties; // record 0 is property "0" for entries made with a query
} MFS_ENTRY, *PMFS_ENTRY;

typedef struct _MFS {
  ULONG ulSerializedSize;  // payload length of the object-table record
  UCHAR bFinal;            // no object can be added or changed while set
  ULONG ulCount;
  ULONG ulCapacity;        // a multiple of MFS_GROWTH
  PMFS_ENTRY pEntries;
} MFS, *PMFS;

// A new table holding the root '\', or null with the last status set.
PMFS MFSCreate(void);
// Appends an object; with query it is measured and gets its property "0".
TQFS_STATUS MFSAddObject(PMFS table, PCUNICODE_STRING name, BOOLEAN query);
// Properties of the newest entry.
TQFS_STATUS MFSSetObjectString(PMFS table, PCUNICODE_STRING name, PCUNICODE_STRING value, BOOLEAN engine);
TQFS_STATUS MFSSetObjectBinary(PMFS table, PCUNICODE_STRING name, const VOID* data, ULONG length,
                               BOOLEAN engine);
TQFS_STATUS MFSFinalize(PMFS table);
// Links, sizes and sums the table once; a failure leaves it not final.
TQFS_STATUS MFSBuildTree(PMFS table);
VOID MFSResetLinks(PMFS table);
// Sums the subtree of entry index into it, depth first.
TQFS_STATUS MFSAggregate(PMFS table, ULONG index);
TQFS_STATUS MFSFree(PMFS table);

// The entry's object information (record 0 of its set), or null when it has none.
PTQFS_OBJECT_INFO MFSObjectInfo(PMFS_ENTRY entry);
// Byte offset in the full name where the stored name of the object-table record begins (the
// parent's name and the one backslash after it are left out).
ULONG MFSStoredNameOffset(PMFS table, ULONG index);
// Child k of an entry.
ULONG MFSChildAt(PMFS_ENTRY entry, ULONG k);
ULONG MFSChildCount(PMFS_ENTRY entry);

// Partition information (disk control code 0x74004) of an open device into a 32-byte buffer.
TQFS_STATUS TQFSGetPartitionInfo(HANDLE device, PVOID buffer32);
