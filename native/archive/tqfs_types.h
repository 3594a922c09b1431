// Shared types of the archive engine: status form, rings, property sets, the archive header and the
// state word of the volume-file stream. Everything stored is laid out byte by byte, little-endian.
#pragma once

#include <bit>

#include "platform/nt/ntdef.h"

// Stored layouts are copied to and from memory as they are.
static_assert(std::endian::native == std::endian::little);

// Engine status: NT status form. Only severity 0 counts as success, so the engine's warnings
// (0x8BCE....) are failures wherever a caller does not expect them by value.
typedef ULONG TQFS_STATUS;

#define TQFS_SEVERITY(s) (((ULONG)(s)) >> 30)
#define TQFS_SUCCESS(s) (TQFS_SEVERITY(s) == 0)
#define TQFS_FAILED(s) (!TQFS_SUCCESS(s))

// Heap selector of every engine allocation: the environment layer's default heap.
#define TQFS_HEAP ((ULONG)-1)

// Growable byte ring. A zeroed ring is a valid empty ring; the capacity is 0 or a power of two.
typedef struct _TQFS_RING {
  ULONG ulCapacity;  // bytes in the buffer
  ULONG ulUsed;      // bytes held
  PUCHAR pData;      // guarded block of the default heap, null while the capacity is 0
  ULONG ulReadPos;   // offset of the first byte held
  ULONG ulWritePos;  // offset at which the next byte is stored
} TQFS_RING, *PTQFS_RING;

// The largest buffer a ring may have: bigger requests fail with the memory status.
#define TQFS_RING_MAX_CAPACITY 0x40000000u

// Named, typed values kept as a run of packed records (the records ring never wraps and is read
// from offset 0); offsets holds one ULONG per record.
typedef struct _TQFS_PROPERTY_SET {
  ULONG ulCount;
  TQFS_RING Records;
  TQFS_RING Offsets;
} TQFS_PROPERTY_SET, *PTQFS_PROPERTY_SET;

// Packed property record, as stored in volume files:
//   u32 record size = 10 + N + V | u32 type | N bytes UTF-16LE name | u16 0 | V bytes value
// A string value is UTF-16LE followed by a zero unit, the terminator counted in V.
#define TQFS_PROPERTY_HEAD_SIZE 8u     // size and type
#define TQFS_PROPERTY_FIXED_SIZE 10u   // head and the name's terminator
#define TQFS_PROP_KIND_MASK 0x3u
#define TQFS_PROP_STRING 1u
#define TQFS_PROP_BINARY 2u
#define TQFS_PROP_ENGINE 0x10u         // set on properties the engine writes itself

// The state word (ulState) of a handle and of every stored record header.
#define TQFS_PHASE_MASK 0x1Fu
#define TQFS_PHASE_HEADER 0x1u
#define TQFS_PHASE_PROPERTIES 0x3u
#define TQFS_PHASE_MFS 0x4u
#define TQFS_PHASE_DATA 0x8u
#define TQFS_PHASE_END 0x10u
#define TQFS_FLAG_FIRST_FRAGMENT 0x20u
#define TQFS_FLAG_NOT_STARTED 0x40u
#define TQFS_FLAG_DONE 0x80u
#define TQFS_FLAG_FINISHED 0x100u
#define TQFS_FLAG_OBJECT_START 0x200u
#define TQFS_FLAG_OBJECT_END 0x400u
#define TQFS_FLAG_COMPRESSED 0x800u
#define TQFS_FLAG_BLOCK_READY 0x1000u
#define TQFS_FLAG_HEADER_PENDING 0x2000u
#define TQFS_FLAG_PAYLOAD_PENDING 0x4000u
#define TQFS_FLAG_IN_OBJECT 0x8000u
#define TQFS_FLAG_MORE_FRAGMENTS 0x10000u

// Archive header of a handle. The first eight fields are, byte for byte, the 40-byte payload of
// every volume's header record.
typedef struct _TQFS_HEADER {
  CHAR szMagic[4];  // "TQFS", not terminated
  ULONG ulKinds;
  LONGLONG llCreationTime;
  ULONG ulVersion;
  ULONG ulReserved;
  ULONG ulFileNum;
  ULONG ulDiskNum;
  LONGLONG llModificationTime;
  UNICODE_STRING usDescription;     // owned buffer, empty unless set
  PTQFS_PROPERTY_SET pProperties;  // header property set, owned
  ULONG ulSpare;                   // always 0
} TQFS_HEADER, *PTQFS_HEADER;

#define TQFS_HEADER_PAYLOAD_SIZE 40u

// The packed layout holds on this host only because every field sits at its natural alignment.
static_assert(offsetof(TQFS_HEADER, szMagic) == 0);
static_assert(offsetof(TQFS_HEADER, ulKinds) == 4);
static_assert(offsetof(TQFS_HEADER, llCreationTime) == 8);
static_assert(offsetof(TQFS_HEADER, ulVersion) == 16);
static_assert(offsetof(TQFS_HEADER, ulReserved) == 20);
static_assert(offsetof(TQFS_HEADER, ulFileNum) == 24);
static_assert(offsetof(TQFS_HEADER, ulDiskNum) == 28);
static_assert(offsetof(TQFS_HEADER, llModificationTime) == 32);
static_assert(offsetof(TQFS_HEADER, usDescription) == TQFS_HEADER_PAYLOAD_SIZE);

// Context of the engine's default volume I/O routine.
typedef struct _TQFS_FILE_CONTEXT {
  HANDLE hFile;             // TQFS_NO_HANDLE (-1) while no volume file is open
  UNICODE_STRING FileName;  // owned: name of the current volume file
} TQFS_FILE_CONTEXT, *PTQFS_FILE_CONTEXT;

#define TQFS_NO_HANDLE INVALID_HANDLE_VALUE
