// Volume description. EnvVolumeInfo is stored in archives as the property
// "VolumeInfo": its 328-byte little-endian layout must not change.
#pragma once

#include <bit>

#include "platform/nt/ntdef.h"

static_assert(std::endian::native == std::endian::little);

#pragma pack(push, 1)
typedef struct _EnvVolumeInfo {
  WCHAR Label[64];            // zero-terminated, at most 63 characters
  WCHAR FileSystemName[64];   // zero-terminated, at most 63 characters
  ULONG SerialNumber;
  ULONG MaximumComponentLength;
  ULONG FileSystemFlags;
  ULONG DiskSignature;        // 0xFFFFFFFF when the drive layout could not be read
  ULONG DeviceType;           // normalised; 0xFFFFFFFF when the query failed
  ULONG Characteristics;
  ULONG SectorsPerCluster;
  ULONG BytesPerSector;
  ULONGLONG FreeClusters;
  ULONGLONG TotalClusters;
  ULONGLONG TotalBytes;
  ULONGLONG FreeBytes;
  ULONG Flags;                // ENV_VOLUME_FLAG_*
  ULONG Reserved;
} EnvVolumeInfo;
#pragma pack(pop)

static_assert(sizeof(EnvVolumeInfo) == 328);
static_assert(offsetof(EnvVolumeInfo, FileSystemName) == 128);
static_assert(offsetof(EnvVolumeInfo, SerialNumber) == 256);
static_assert(offsetof(EnvVolumeInfo, MaximumComponentLength) == 260);
static_assert(offsetof(EnvVolumeInfo, FileSystemFlags) == 264);
static_assert(offsetof(EnvVolumeInfo, DiskSignature) == 268);
static_assert(offsetof(EnvVolumeInfo, DeviceType) == 272);
static_assert(offsetof(EnvVolumeInfo, Characteristics) == 276);
static_assert(offsetof(EnvVolumeInfo, SectorsPerCluster) == 280);
static_assert(offsetof(EnvVolumeInfo, BytesPerSector) == 284);
static_assert(offsetof(EnvVolumeInfo, FreeClusters) == 288);
static_assert(offsetof(EnvVolumeInfo, TotalClusters) == 296);
static_assert(offsetof(EnvVolumeInfo, TotalBytes) == 304);
static_assert(offsetof(EnvVolumeInfo, FreeBytes) == 312);
static_assert(offsetof(EnvVolumeInfo, Flags) == 320);
static_assert(offsetof(EnvVolumeInfo, Reserved) == 324);

// The attribute query of the path itself succeeded: a folder (a substituted
// drive) rather than a volume.
#define ENV_VOLUME_FLAG_PATH_ATTRIBUTES 0x10000000u

// Exactly one of path and handle (0 = none) may be given, else 0xC000000D.
// Buffer sizes in bytes; a label or name that does not fit gives 0xC0000023.
NTSTATUS EnvVolumeGetInformation(PCWSTR path, HANDLE handle, PWSTR label, ULONG labelSize, PULONG serial,
                                 PULONG maximumComponentLength, PULONG fileSystemFlags, PWSTR fileSystemName,
                                 ULONG fileSystemNameSize);
// Normalised type: 2 CD-ROM, 7 disk, 0x12 network, 0x24 virtual disk, others
// as they are. Failure: 0xFFFFFFFF and characteristics 0.
NTSTATUS EnvVolumeGetDeviceType(PCWSTR path, HANDLE handle, PULONG deviceType, PULONG characteristics);
// Each output may be null; written only on success.
NTSTATUS EnvVolumeGetSize(PCWSTR path, HANDLE handle, PULONG sectorsPerCluster, PULONG bytesPerSector,
                          ULONGLONG* freeClusters, ULONGLONG* totalClusters);
NTSTATUS EnvVolumeGetInfo(PCWSTR path, HANDLE handle, EnvVolumeInfo* info);
