// EnvDriveInfo: one physical drive's geometry and drive layout. Its first RecordSize bytes
// are stored in archives as the property "DriveInfo": the layout must not change.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/nt/ntdef.h"

static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)
typedef struct _EnvDrivePartition {
  LONGLONG StartingOffset;  // bytes
  LONGLONG PartitionLength; // bytes
  ULONG HiddenSectors;
  ULONG PartitionNumber;
  UCHAR PartitionType;
  UCHAR BootIndicator;
  UCHAR RecognizedPartition;
  UCHAR RewritePartition;
  UCHAR Padding[4];         // kept as the driver returned them
} EnvDrivePartition;

typedef struct _EnvDriveInfo {
  ULONG RecordSize;         // 32 + the drive-layout bytes returned: 40 + 32 x PartitionCount
  ULONG Reserved;
  // The platform's disk-geometry record.
  LONGLONG Cylinders;
  ULONG MediaType;
  ULONG TracksPerCylinder;
  ULONG SectorsPerTrack;
  ULONG BytesPerSector;
  // The platform's drive-layout record.
  ULONG PartitionCount;     // table slots, as the driver reports them
  ULONG Signature;
  EnvDrivePartition PartitionEntry[1];  // PartitionCount entries follow in the block
} EnvDriveInfo;
#pragma pack(pop)

static_assert(sizeof(EnvDrivePartition) == 32);
static_assert(offsetof(EnvDrivePartition, PartitionType) == 24);
static_assert(offsetof(EnvDriveInfo, Cylinders) == 8);
static_assert(offsetof(EnvDriveInfo, MediaType) == 16);
static_assert(offsetof(EnvDriveInfo, BytesPerSector) == 28);
static_assert(offsetof(EnvDriveInfo, PartitionCount) == 32);
static_assert(offsetof(EnvDriveInfo, Signature) == 36);
static_assert(offsetof(EnvDriveInfo, PartitionEntry) == 40);

// Offsets of the two platform records inside EnvDriveInfo.
constexpr ULONG kDriveInfoGeometryOffset = 8;
constexpr ULONG kDriveInfoGeometrySize = 24;
constexpr ULONG kDriveInfoLayoutOffset = 32;
// A survey block: room for the header and the drive layout of up to 128 partition entries.
constexpr ULONG kDriveInfoBlockSize = 4168;
