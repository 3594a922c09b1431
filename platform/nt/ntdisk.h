// Disk and file-system control codes and the records they answer with.
// DISK_GEOMETRY, PARTITION_INFORMATION and DRIVE_LAYOUT_INFORMATION are
// stored byte for byte in archives, so their layouts are pinned below.
#pragma once

#include "platform/nt/ntdef.h"

// Device types (top 16 bits of a control code, FILE_FS_DEVICE_INFORMATION).
typedef ULONG DEVICE_TYPE;
#define FILE_DEVICE_BEEP                0x00000001u
#define FILE_DEVICE_CD_ROM              0x00000002u
#define FILE_DEVICE_CD_ROM_FILE_SYSTEM  0x00000003u
#define FILE_DEVICE_CONTROLLER          0x00000004u
#define FILE_DEVICE_DFS                 0x00000006u
#define FILE_DEVICE_DISK                0x00000007u
#define FILE_DEVICE_DISK_FILE_SYSTEM    0x00000008u
#define FILE_DEVICE_FILE_SYSTEM         0x00000009u
#define FILE_DEVICE_KEYBOARD            0x0000000Bu
#define FILE_DEVICE_MOUSE               0x0000000Fu
#define FILE_DEVICE_NAMED_PIPE          0x00000011u
#define FILE_DEVICE_NETWORK             0x00000012u
#define FILE_DEVICE_NETWORK_FILE_SYSTEM 0x00000014u
#define FILE_DEVICE_NULL                0x00000015u
#define FILE_DEVICE_SCREEN              0x0000001Cu
#define FILE_DEVICE_TAPE                0x0000001Fu
#define FILE_DEVICE_UNKNOWN             0x00000022u
#define FILE_DEVICE_VIDEO               0x00000023u
#define FILE_DEVICE_VIRTUAL_DISK        0x00000024u
#define FILE_DEVICE_MASS_STORAGE        0x0000002Du
#define FILE_DEVICE_DVD                 0x00000033u

// Device characteristics (FILE_FS_DEVICE_INFORMATION).
#define FILE_REMOVABLE_MEDIA            0x00000001u
#define FILE_READ_ONLY_DEVICE           0x00000002u
#define FILE_FLOPPY_DISKETTE            0x00000004u
#define FILE_WRITE_ONCE_MEDIA           0x00000008u
#define FILE_REMOTE_DEVICE              0x00000010u
#define FILE_DEVICE_IS_MOUNTED          0x00000020u
#define FILE_VIRTUAL_VOLUME             0x00000040u

// The transfer method fills the low two bits of a control code and tells the I/O manager how
// buffers travel: BUFFERED shares one system copy between input and output, the two DIRECT methods
// lock the caller's output buffer in memory, and NEITHER hands the driver the caller's raw
// addresses.
#define METHOD_BUFFERED   0u
#define METHOD_IN_DIRECT  1u
#define METHOD_OUT_DIRECT 2u
#define METHOD_NEITHER    3u

// These two share the value 0, so a code built with either demands no particular right on the
// handle. READ and WRITE are separate bits and can be combined, giving 3.
#define FILE_ANY_ACCESS     0u
#define FILE_SPECIAL_ACCESS 0u
#define FILE_READ_ACCESS    1u
#define FILE_WRITE_ACCESS   2u

// Packs the device type from bit 16, access in bits 14-15, function in bits 2-13 and method in
// bits 0-1. Setting the drive layout gives 0x70000 | 0xC000 | 0x10 | 0 = 0x7C010. The fields are
// not masked, so a function above 0xFFF would spill into the access bits.
#define CTL_CODE(DeviceType, Function, Method, Access) \
  ((ULONG)(((DeviceType) << 16) | ((Access) << 14) | ((Function) << 2) | (Method)))
// Undoes only the top field of CTL_CODE: 0x0007405C gives 7, FILE_DEVICE_DISK.
#define DEVICE_TYPE_FROM_CTL_CODE(code) (((ULONG)(code) & 0xFFFF0000u) >> 16)

#define IOCTL_DISK_BASE FILE_DEVICE_DISK
#define IOCTL_DISK_GET_DRIVE_GEOMETRY  CTL_CODE(IOCTL_DISK_BASE, 0x0000u, METHOD_BUFFERED, FILE_ANY_ACCESS)                        // 0x00070000
#define IOCTL_DISK_GET_PARTITION_INFO  CTL_CODE(IOCTL_DISK_BASE, 0x0001u, METHOD_BUFFERED, FILE_READ_ACCESS)                       // 0x00074004
#define IOCTL_DISK_SET_PARTITION_INFO  CTL_CODE(IOCTL_DISK_BASE, 0x0002u, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)   // 0x0007C008
#define IOCTL_DISK_GET_DRIVE_LAYOUT    CTL_CODE(IOCTL_DISK_BASE, 0x0003u, METHOD_BUFFERED, FILE_READ_ACCESS)                       // 0x0007400C
#define IOCTL_DISK_SET_DRIVE_LAYOUT    CTL_CODE(IOCTL_DISK_BASE, 0x0004u, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)   // 0x0007C010
// Function 0x17 shifted left by two is 0x5C, and read access adds 0x4000. The handle therefore
// needs read access, unlike the geometry request.
#define IOCTL_DISK_GET_LENGTH_INFO     CTL_CODE(IOCTL_DISK_BASE, 0x0017u, METHOD_BUFFERED, FILE_READ_ACCESS)                       // 0x0007405C

// File-system controls go through NtFsControlFile on a volume handle. A lock is refused while
// other files on the volume are open, and it ends with the unlock request or when the handle
// closes.
#define FSCTL_LOCK_VOLUME              CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 6u, METHOD_BUFFERED, FILE_ANY_ACCESS)   // 0x00090018
#define FSCTL_UNLOCK_VOLUME            CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 7u, METHOD_BUFFERED, FILE_ANY_ACCESS)   // 0x0009001C
#define FSCTL_DISMOUNT_VOLUME          CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 8u, METHOD_BUFFERED, FILE_ANY_ACCESS)   // 0x00090020
// Function 32 gives 0x80 and METHOD_NEITHER adds 3, hence the odd ending 0x83. It asks the file
// system to drop its boundary checks for reads and writes through this volume handle.
#define FSCTL_ALLOW_EXTENDED_DASD_IO   CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 32u, METHOD_NEITHER, FILE_ANY_ACCESS)   // 0x00090083

// These tie the computed codes to literal values, so a changed shift, base or function number
// stops the build instead of sending a driver a different request.
static_assert(IOCTL_DISK_GET_DRIVE_GEOMETRY == 0x70000u);
static_assert(IOCTL_DISK_GET_PARTITION_INFO == 0x74004u);
static_assert(IOCTL_DISK_GET_DRIVE_LAYOUT == 0x7400Cu);
static_assert(IOCTL_DISK_GET_LENGTH_INFO == 0x7405Cu);
static_assert(FSCTL_LOCK_VOLUME == 0x90018u);
static_assert(FSCTL_DISMOUNT_VOLUME == 0x90020u);
static_assert(FSCTL_ALLOW_EXTENDED_DASD_IO == 0x90083u);

// The fixed 32-bit base keeps this enum at four bytes inside DISK_GEOMETRY, whose layout is
// stored. The numbers are stored too, so they must not be renumbered.
typedef enum _MEDIA_TYPE : uint32_t {
  Unknown = 0,
  F5_1Pt2_512 = 1,
  F3_1Pt44_512 = 2,
  F3_2Pt88_512 = 3,
  F3_20Pt8_512 = 4,
  F3_720_512 = 5,
  F5_360_512 = 6,
  F5_320_512 = 7,
  F5_320_1024 = 8,
  F5_180_512 = 9,
  F5_160_512 = 10,
  RemovableMedia = 11,
  FixedMedia = 12,
  F3_120M_512 = 13,
  F3_640_512 = 14,
  F5_640_512 = 15,
  F5_720_512 = 16,
  F3_1Pt2_512 = 17,
  F3_1Pt23_1024 = 18,
  F5_1Pt23_1024 = 19,
  F3_128Mb_512 = 20,
  F3_230Mb_512 = 21,
  F8_256_128 = 22
} MEDIA_TYPE, *PMEDIA_TYPE;

// Capacity is the product of the four counts, computed in 64 bits: 80 cylinders * 2 tracks * 18
// sectors * 512 bytes = 1,474,560. On a hard disk, whole cylinders can leave out a tail that
// GET_LENGTH_INFORMATION includes.
typedef struct _DISK_GEOMETRY {
  LARGE_INTEGER Cylinders;
  MEDIA_TYPE MediaType;
  ULONG TracksPerCylinder;
  ULONG SectorsPerTrack;
  ULONG BytesPerSector;
} DISK_GEOMETRY, *PDISK_GEOMETRY;

// Partition types of the MBR table.
#define PARTITION_ENTRY_UNUSED     0x00u
#define PARTITION_FAT_12           0x01u
#define PARTITION_XENIX_1          0x02u
#define PARTITION_XENIX_2          0x03u
#define PARTITION_FAT_16           0x04u
#define PARTITION_EXTENDED         0x05u
#define PARTITION_HUGE             0x06u
#define PARTITION_IFS              0x07u
#define PARTITION_FAT32            0x0Bu
#define PARTITION_FAT32_XINT13     0x0Cu
#define PARTITION_XINT13           0x0Eu
#define PARTITION_XINT13_EXTENDED  0x0Fu
#define PARTITION_LDM              0x42u
#define PARTITION_UNIX             0x63u
// A container holds further partition tables rather than a file system. The argument is evaluated
// twice when it isn't 0x05, so pass no expression with side effects.
#define IsContainerPartition(t) ((t) == PARTITION_EXTENDED || (t) == PARTITION_XINT13_EXTENDED)

typedef struct _PARTITION_INFORMATION {
  LARGE_INTEGER StartingOffset;   // bytes
  LARGE_INTEGER PartitionLength;  // bytes
  // For a primary partition this is the count of sectors before it: 63 sectors of 512 bytes match
  // a StartingOffset of 32,256.
  ULONG HiddenSectors;
  ULONG PartitionNumber;
  UCHAR PartitionType;
  BOOLEAN BootIndicator;
  BOOLEAN RecognizedPartition;
  // When a layout is set, the disk driver writes just the entries that have this flag TRUE.
  BOOLEAN RewritePartition;
  // 4 bytes of padding follow: the record is 32 bytes
} PARTITION_INFORMATION, *PPARTITION_INFORMATION;

// Variable-length record: allow 8 + 32 * PartitionCount bytes. One table of four slots takes 136
// bytes and two take 264, while sizeof covers a single entry.
typedef struct _DRIVE_LAYOUT_INFORMATION {
  ULONG PartitionCount;  // partition-table slots, four per table (primary and each extended one)
  ULONG Signature;
  PARTITION_INFORMATION PartitionEntry[1];
} DRIVE_LAYOUT_INFORMATION, *PDRIVE_LAYOUT_INFORMATION;

typedef struct _GET_LENGTH_INFORMATION {
  LARGE_INTEGER Length;  // bytes, the whole device
} GET_LENGTH_INFORMATION, *PGET_LENGTH_INFORMATION;
static_assert(sizeof(GET_LENGTH_INFORMATION) == 8);

static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8);
static_assert(offsetof(DISK_GEOMETRY, TracksPerCylinder) == 12);
static_assert(offsetof(DISK_GEOMETRY, SectorsPerTrack) == 16);
static_assert(offsetof(DISK_GEOMETRY, BytesPerSector) == 20);
// The members end at byte 28, and the 8-byte alignment of LARGE_INTEGER rounds the size up to 32.
// An ABI that aligns 64-bit integers to 4 would give 28 and fail here.
static_assert(sizeof(PARTITION_INFORMATION) == 32);
static_assert(offsetof(PARTITION_INFORMATION, PartitionLength) == 8);
static_assert(offsetof(PARTITION_INFORMATION, HiddenSectors) == 16);
static_assert(offsetof(PARTITION_INFORMATION, PartitionNumber) == 20);
static_assert(offsetof(PARTITION_INFORMATION, PartitionType) == 24);
static_assert(offsetof(PARTITION_INFORMATION, BootIndicator) == 25);
static_assert(offsetof(PARTITION_INFORMATION, RecognizedPartition) == 26);
static_assert(offsetof(PARTITION_INFORMATION, RewritePartition) == 27);
static_assert(sizeof(DRIVE_LAYOUT_INFORMATION) == 40);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION, Signature) == 4);
static_assert(offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry) == 8);
