// The CD image generator: a bootable ISO 9660 image (one El Torito
// no-emulation entry) described as a tree of directories, disk files and
// callback files, laid out into 2048-byte sectors and handed out sector by
// sector. The image is never held whole: only its metadata live in memory,
// file data are read when their sectors are asked for.
//
// Calling order: CdfsInit; CdfsSetVolumeLabel, CdfsSetBootImage, CdfsAddFile
// and CdfsAddCallbackFile in any order; CdfsBuildImage; CdfsReadSectors as
// often as wanted; CdfsFree last. Source files, callbacks and their contexts
// must stay valid until the last read.
#pragma once

#include "platform/nt/ntdef.h"

#define CDFS_SECTOR_SIZE 2048u

// Status codes of the generator (NT status form).
#define CDFS_STATUS_SUCCESS      ((NTSTATUS)0x00000000u)
// A directory of the image path cannot be made: no node slot, a component
// names an existing file, or the image would hold more than 65535 directories.
#define CDFS_STATUS_NO_DIRECTORY ((NTSTATUS)0xC0000001u)
// The source file does not exist.
#define CDFS_STATUS_NO_SOURCE    ((NTSTATUS)0xC0000002u)
// The image path or the source path is not valid: an empty, "." or ".."
// component, a name over CDFS_MAX_NAME characters, more than CDFS_MAX_DEPTH
// directory levels, a source path over CDFS_MAX_SOURCE_PATH characters.
// Nothing is changed then.
#define CDFS_STATUS_BAD_PATH     ((NTSTATUS)0xC0000003u)
// The first sector asked for lies at or beyond the end of the image.
#define CDFS_STATUS_END_OF_IMAGE ((NTSTATUS)0xC0000004u)
// Neither a source path nor a callback was given.
#define CDFS_STATUS_NO_DATA      ((NTSTATUS)0xC0000005u)
// The image is not built (never built, changed since, or the record is freed;
// additions and boot images on a freed record get it too).
#define CDFS_STATUS_NOT_BUILT    ((NTSTATUS)0xC0000006u)
// No memory for the copy of the boot image.
#define CDFS_STATUS_NO_MEMORY    ((NTSTATUS)0xC0000007u)
// Too large for the image to describe: a disk file of 4 GiB or more, a boot
// image whose sector count does not fit the boot catalog's 16-bit field.
#define CDFS_STATUS_TOO_LARGE    ((NTSTATUS)0xC0000008u)

// A name's length is limited so that its directory record fits in 255 bytes.
#define CDFS_MAX_NAME        221u
#define CDFS_NAME_FIELD      256u
#define CDFS_MAX_SOURCE_PATH 260u
// Directory levels below the root that an image path may name.
#define CDFS_MAX_DEPTH       255u
#define CDFS_LEVELS          256u
#define CDFS_MAX_NODES       0x100000u
#define CDFS_MAX_DIRECTORIES 65535u
#define CDFS_FILE_BUFFER_SIZE 65536u
#define CDFS_NONE            0xFFFFFFFFu
// The offset of the opening call.
#define CDFS_OPEN_OFFSET     0xFFFFFFFFFFFFFFFFull

// Data source of a callback file. Opening call: Buffer null, Offset all
// ones, Length the file's whole sector run in bytes (result ignored). Data
// call: Buffer the 2048-byte sector to fill whole, Offset its byte offset in
// the file, Length 2048; the result is that sector's read result.
typedef BOOLEAN (*CdfsReadCallback)(PVOID Context, PVOID Buffer, ULONGLONG Offset, ULONGLONG Length);

typedef struct _CdfsNode {
  BOOLEAN IsDirectory;
  BOOLEAN IsCallbackFile;
  CHAR Name[CDFS_NAME_FIELD];
  CHAR SourcePath[CDFS_MAX_SOURCE_PATH + 1];  // root: "\"; disk file: its NT path
  ULONG Lba;
  ULONG Size;          // file: bytes; directory: record area, a multiple of 2048
  PUCHAR DirBuffer;
  ULONG DirCapacity;
  ULONG DirCursor;
  ULONG ChildCount;
  PULONG Children;     // node indices sorted by name
  ULONG ChildCapacity;
  ULONG Parent;        // the root's is 1, itself
  ULONG NextSameLevel; // next directory of the same depth in path table order
  USHORT DirectoryNumber;
  CdfsReadCallback Callback;
  PVOID CallbackContext;
  BOOLEAN ReadFailed;  // counted in UnreadFileCount during the current build
} CdfsNode;

#define CDFS_EXTENT_MEMORY   0u
#define CDFS_EXTENT_FILE     1u
#define CDFS_EXTENT_CALLBACK 2u

typedef struct _CdfsExtent {
  ULONG StartLba;
  ULONG SectorCount;
  ULONG Kind;
  PVOID Data;  // memory: the bytes; disk file: the node index; callback: the context
  CdfsReadCallback Callback;
} CdfsExtent;

typedef struct _CdfsInfo {
  CHAR VolumeLabel[33];
  BOOLEAN Built;
  CdfsNode* Nodes;
  ULONG NodeCapacity;
  ULONG NodeCount;     // slots in use, the reserved slot 0 and the root included
  PUCHAR Descriptors;  // 3 sectors
  PUCHAR PathTable;
  ULONG PathTableCapacity;
  ULONG PathTableSectors;
  USHORT NextDirectoryNumber;
  ULONG PathTableCursor;
  ULONG PathTableLba;
  UCHAR ZeroSector[CDFS_SECTOR_SIZE];
  ULONG LevelFirst[CDFS_LEVELS];
  ULONG LevelLast[CDFS_LEVELS];
  BOOLEAN HasBootImage;
  PUCHAR BootCode;
  ULONG BootSectors;
  PUCHAR BootCatalog;  // 1 sector
  CdfsExtent* Extents;
  ULONG ExtentCapacity;
  ULONG ExtentCount;
  ULONG TotalSectors;
  ULONG FileBufferOffset;  // all ones: the read window is empty
  PUCHAR FileBuffer;       // CDFS_FILE_BUFFER_SIZE bytes
  HANDLE OpenFile;         // 0 or -1: none
  ULONG LastExtent;
  ULONG LastCallbackExtent;
  // Directories in the tree, the root included (path table numbers are 16-bit).
  ULONG DirectoryCount;
  // Disk files whose data could not be read whole since the last build (their
  // missing bytes went out as zeros), and those whose size could not be read
  // by the build (they are in the image with size 0).
  ULONG UnreadFileCount;
} CdfsInfo;

VOID CdfsInit(CdfsInfo* Info);
VOID CdfsSetVolumeLabel(CdfsInfo* Info, PCSTR Label);
NTSTATUS CdfsSetBootImage(CdfsInfo* Info, PCVOID Image, ULONG SectorCount);
NTSTATUS CdfsAddFile(CdfsInfo* Info, PCSTR SourcePath, PCSTR ImagePath);
NTSTATUS CdfsAddCallbackFile(CdfsInfo* Info, CdfsReadCallback Callback, PVOID Context, ULONG Size,
                             PCSTR ImagePath);
// Sets Built only when the whole layout could be made (memory, 32-bit sector
// numbers, disk files below 4 GiB).
VOID CdfsBuildImage(CdfsInfo* Info);
// Status 0 also when fewer than Count sectors were read: compare *SectorsRead.
NTSTATUS CdfsReadSectors(CdfsInfo* Info, ULONG FirstSector, ULONG Count, PVOID Buffer, PULONG SectorsRead);
// Releases everything the record owns and fills it with 0xCC; a freed record
// is recognised: freeing it again does nothing, reading it gives CDFS_STATUS_NOT_BUILT.
VOID CdfsFree(CdfsInfo* Info);
