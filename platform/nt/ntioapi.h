// Objects, I/O and files of the NT native interface: object attributes,
// I/O status, access rights, share modes, dispositions and options, file
// attributes, the file and volume information classes with their records,
// and the file, device and wait system calls.
#pragma once

#include "platform/nt/ntdef.h"
#include "platform/nt/ntstatus.h"
#include "platform/nt/ntdisk.h"

extern "C" {

// ---- object attributes ----------------------------------------------------

#define OBJ_INHERIT          0x00000002u
#define OBJ_PERMANENT        0x00000010u
#define OBJ_EXCLUSIVE        0x00000020u
// Without this flag the name lookup may be case-sensitive, so a path that differs only in case can
// fail to open.
#define OBJ_CASE_INSENSITIVE 0x00000040u
// Makes a create call for a named object open an existing one of that name instead of failing.
#define OBJ_OPENIF           0x00000080u
#define OBJ_OPENLINK         0x00000100u
#define OBJ_KERNEL_HANDLE    0x00000200u

// Names the object for an open or create. With a null RootDirectory, ObjectName must be a full
// native path starting with a backslash; otherwise it is relative to that directory handle and has
// no leading backslash.
typedef struct _OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  // Only the pointer is held here, so the string structure and its buffer must stay alive until
  // the system call that uses them returns.
  PUNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
} OBJECT_ATTRIBUTES, *POBJECT_ATTRIBUTES;

// Sets each field, so the record needs no clearing first. Note the argument order: attributes come
// before the root directory. The pointer p is evaluated six times and must have no side effects.
// The do/while (0) wrapper makes the macro one statement, usable before an else.
#define InitializeObjectAttributes(p, n, a, r, s) \
  do {                                            \
    (p)->Length = sizeof(OBJECT_ATTRIBUTES);      \
    (p)->RootDirectory = (r);                     \
    (p)->Attributes = (a);                        \
    (p)->ObjectName = (n);                        \
    (p)->SecurityDescriptor = (s);                \
    (p)->SecurityQualityOfService = nullptr;      \
  } while (0)

// ---- I/O status -------------------------------------------------------------

typedef struct _IO_STATUS_BLOCK {
  // The pointer member widens this slot to 8 bytes on 64-bit systems, which puts Information at
  // offset 8. With Status alone as a plain field the size would still come out right, but the
  // union also reserves the upper half.
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  // Its meaning depends on the request: bytes transferred for a read or write, one of the
  // FILE_OPENED-style values below for a create or open.
  ULONG_PTR Information;
} IO_STATUS_BLOCK, *PIO_STATUS_BLOCK;

// Completion callback, delivered to the thread that issued the request once that thread waits
// alertably. NTAPI matters on 32-bit x86, where the callee removes the arguments from the stack.
typedef void (NTAPI *PIO_APC_ROUTINE)(PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock, ULONG Reserved);

// Information of a create or open.
#define FILE_SUPERSEDED     0x00000000u
// These results are numbered apart from the dispositions below. A create with FILE_OPEN_IF (3)
// reports 1 if the file existed and 2 if it was made; a result of 3 means overwritten.
#define FILE_OPENED         0x00000001u
#define FILE_CREATED        0x00000002u
#define FILE_OVERWRITTEN    0x00000003u
#define FILE_EXISTS         0x00000004u
#define FILE_DOES_NOT_EXIST 0x00000005u

// ---- access rights ----------------------------------------------------------

#define DELETE                   0x00010000u
#define READ_CONTROL             0x00020000u
#define WRITE_DAC                0x00040000u
#define WRITE_OWNER              0x00080000u
// Needed to wait on a handle, and also to open a file with either of the FILE_SYNCHRONOUS_IO
// options.
#define SYNCHRONIZE              0x00100000u
// The four rights above SYNCHRONIZE combined: 0x10000 + 0x20000 + 0x40000 + 0x80000.
// STANDARD_RIGHTS_ALL adds SYNCHRONIZE to give 0x1F0000.
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_READ     READ_CONTROL
#define STANDARD_RIGHTS_WRITE    READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE  READ_CONTROL
#define STANDARD_RIGHTS_ALL      0x001F0000u
// The low 16 bits mean different things for each object type: 0x1 is reading data on a file but
// querying the state on an event.
#define SPECIFIC_RIGHTS_ALL      0x0000FFFFu
#define ACCESS_SYSTEM_SECURITY   0x01000000u
// Asks for whatever rights the object's security grants the caller, instead of naming them and
// failing if one is refused.
#define MAXIMUM_ALLOWED          0x02000000u
// Generic bits are translated at open time into the rights of the object's type; for a file,
// GENERIC_READ becomes FILE_GENERIC_READ.
#define GENERIC_READ             0x80000000u
#define GENERIC_WRITE            0x40000000u
#define GENERIC_EXECUTE          0x20000000u
#define GENERIC_ALL              0x10000000u

#define FILE_READ_DATA           0x00000001u  // file, pipe
// Files and directories reuse the same bits under different names, as in the pairs below, so the
// same mask grants listing on a directory and reading on a file.
#define FILE_LIST_DIRECTORY      0x00000001u  // directory
#define FILE_WRITE_DATA          0x00000002u
#define FILE_ADD_FILE            0x00000002u
#define FILE_APPEND_DATA         0x00000004u
#define FILE_ADD_SUBDIRECTORY    0x00000004u
#define FILE_READ_EA             0x00000008u
#define FILE_WRITE_EA            0x00000010u
#define FILE_EXECUTE             0x00000020u
#define FILE_TRAVERSE            0x00000020u
#define FILE_DELETE_CHILD        0x00000040u
#define FILE_READ_ATTRIBUTES     0x00000080u
#define FILE_WRITE_ATTRIBUTES    0x00000100u
// Works out to 0x1F01FF: the 0x1FF part covers the nine file-specific bits from FILE_READ_DATA to
// FILE_WRITE_ATTRIBUTES.
#define FILE_ALL_ACCESS          (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FFu)
// Works out to 0x120089. It includes SYNCHRONIZE, so a handle opened with it can use synchronous
// I/O.
#define FILE_GENERIC_READ \
  (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
// Works out to 0x120116. It doesn't include DELETE, so renaming or deleting through the handle
// needs that right added.
#define FILE_GENERIC_WRITE                                                                   \
  (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | FILE_APPEND_DATA | \
   SYNCHRONIZE)
#define FILE_GENERIC_EXECUTE (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)

// ---- share modes, dispositions, options -------------------------------------

#define FILE_SHARE_READ   0x00000001u
#define FILE_SHARE_WRITE  0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
// Sharing is checked in both directions: a new open must allow the access already granted to
// others, and they must allow the access it asks for. A share mode of 0 makes the open exclusive.
#define FILE_SHARE_VALID_FLAGS 0x00000007u

// Dispositions are consecutive values, not flags, and must not be combined with OR. They decide
// what happens when the file does or doesn't exist: OPEN and OVERWRITE fail if it is missing,
// CREATE fails if it is present, and SUPERSEDE, OPEN_IF and OVERWRITE_IF accept both.
#define FILE_SUPERSEDE    0x00000000u
#define FILE_OPEN         0x00000001u
#define FILE_CREATE       0x00000002u
#define FILE_OPEN_IF      0x00000003u
#define FILE_OVERWRITE    0x00000004u
#define FILE_OVERWRITE_IF 0x00000005u
#define FILE_MAXIMUM_DISPOSITION 0x00000005u

// Requires the target to be a directory; FILE_NON_DIRECTORY_FILE requires the opposite, so the two
// can't be used together. With neither, both kinds open.
#define FILE_DIRECTORY_FILE            0x00000001u
#define FILE_WRITE_THROUGH             0x00000002u
#define FILE_SEQUENTIAL_ONLY           0x00000004u
// File offsets and transfer lengths must be multiples of the sector size, and the buffer suitably
// aligned: with 512-byte sectors, 1000 bytes of data need a 1024-byte transfer.
#define FILE_NO_INTERMEDIATE_BUFFERING 0x00000008u
#define FILE_SYNCHRONOUS_IO_ALERT      0x00000010u
// Calls return after the I/O has finished and the system keeps a current file position. The ALERT
// variant does the same but lets the wait be interrupted; choose at most one, and request
// SYNCHRONIZE with it.
#define FILE_SYNCHRONOUS_IO_NONALERT   0x00000020u
#define FILE_NON_DIRECTORY_FILE        0x00000040u
#define FILE_CREATE_TREE_CONNECTION    0x00000080u
#define FILE_COMPLETE_IF_OPLOCKED      0x00000100u
#define FILE_NO_EA_KNOWLEDGE           0x00000200u
#define FILE_OPEN_FOR_RECOVERY         0x00000400u
#define FILE_RANDOM_ACCESS             0x00000800u
// The open must also request DELETE access. The file goes away when its last handle closes.
#define FILE_DELETE_ON_CLOSE           0x00001000u
// The object name then carries a binary file ID instead of path text, and RootDirectory identifies
// the volume.
#define FILE_OPEN_BY_FILE_ID           0x00002000u
// Lets holders of the backup or restore privilege pass the file's normal access checks; the
// privilege must be enabled beforehand.
#define FILE_OPEN_FOR_BACKUP_INTENT    0x00004000u
#define FILE_NO_COMPRESSION            0x00008000u
#define FILE_RESERVE_OPFILTER          0x00100000u
// Opens the link or mount point itself instead of following it, which matters when a tree is
// copied or deleted.
#define FILE_OPEN_REPARSE_POINT        0x00200000u
#define FILE_OPEN_NO_RECALL            0x00400000u

// ---- file attributes ----------------------------------------------------------

#define FILE_ATTRIBUTE_READONLY            0x00000001u
#define FILE_ATTRIBUTE_HIDDEN              0x00000002u
#define FILE_ATTRIBUTE_SYSTEM              0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY           0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE             0x00000020u
#define FILE_ATTRIBUTE_DEVICE              0x00000040u
// Meaningful only on its own: it stands for a file with no other attribute. In a set it clears the
// others, since 0 means leave unchanged.
#define FILE_ATTRIBUTE_NORMAL              0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY           0x00000100u
#define FILE_ATTRIBUTE_SPARSE_FILE         0x00000200u
#define FILE_ATTRIBUTE_REPARSE_POINT       0x00000400u
#define FILE_ATTRIBUTE_COMPRESSED          0x00000800u
#define FILE_ATTRIBUTE_OFFLINE             0x00001000u
#define FILE_ATTRIBUTE_NOT_CONTENT_INDEXED 0x00002000u
#define FILE_ATTRIBUTE_ENCRYPTED           0x00004000u
// Covers the attributes listed above except DEVICE (0x40).
#define FILE_ATTRIBUTE_VALID_FLAGS         0x00007FB7u
// The subset a basic-information set may change. Directory, sparse, reparse, compressed and
// encrypted are left out, since those states are changed by other requests.
#define FILE_ATTRIBUTE_VALID_SET_FLAGS     0x000031A7u

// File-system attributes (FILE_FS_ATTRIBUTE_INFORMATION).
#define FILE_CASE_SENSITIVE_SEARCH      0x00000001u
#define FILE_CASE_PRESERVED_NAMES       0x00000002u
#define FILE_UNICODE_ON_DISK            0x00000004u
#define FILE_PERSISTENT_ACLS            0x00000008u
#define FILE_FILE_COMPRESSION           0x00000010u
#define FILE_VOLUME_QUOTAS              0x00000020u
#define FILE_SUPPORTS_SPARSE_FILES      0x00000040u
#define FILE_SUPPORTS_REPARSE_POINTS    0x00000080u
// The volume as a whole is compressed, unlike FILE_FILE_COMPRESSION, which says that single files
// can be.
#define FILE_VOLUME_IS_COMPRESSED       0x00008000u
#define FILE_SUPPORTS_OBJECT_IDS        0x00010000u
#define FILE_SUPPORTS_ENCRYPTION        0x00020000u
#define FILE_NAMED_STREAMS              0x00040000u
#define FILE_READ_ONLY_VOLUME           0x00080000u

// ---- information classes --------------------------------------------------------

typedef enum _FILE_INFORMATION_CLASS : uint32_t {
  // The class passed to a query or set tells the kernel which record the untyped buffer holds, so
  // class and record type must match. The numbers are the kernel's own and jump from 22 to 28, 28
  // to 34 and 35 to 41, so keep them explicit.
  FileDirectoryInformation = 1,
  FileFullDirectoryInformation = 2,
  FileBothDirectoryInformation = 3,
  FileBasicInformation = 4,
  FileStandardInformation = 5,
  FileInternalInformation = 6,
  FileEaInformation = 7,
  FileAccessInformation = 8,
  FileNameInformation = 9,
  FileRenameInformation = 10,
  FileLinkInformation = 11,
  FileNamesInformation = 12,
  FileDispositionInformation = 13,
  FilePositionInformation = 14,
  FileFullEaInformation = 15,
  FileModeInformation = 16,
  FileAlignmentInformation = 17,
  FileAllInformation = 18,
  FileAllocationInformation = 19,
  FileEndOfFileInformation = 20,
  FileAlternateNameInformation = 21,
  FileStreamInformation = 22,
  FileCompressionInformation = 28,
  FileNetworkOpenInformation = 34,
  FileAttributeTagInformation = 35,
  // An upper bound for range checks, not a class to request.
  FileMaximumInformation = 41
} FILE_INFORMATION_CLASS, *PFILE_INFORMATION_CLASS;

typedef enum _FS_INFORMATION_CLASS : uint32_t {
  // Volume classes are numbered separately from file classes: 3 means sizes here but a directory
  // listing above. The two enums go to different system calls.
  FileFsVolumeInformation = 1,
  FileFsLabelInformation = 2,
  FileFsSizeInformation = 3,
  FileFsDeviceInformation = 4,
  FileFsAttributeInformation = 5,
  FileFsControlInformation = 6,
  FileFsFullSizeInformation = 7,
  FileFsObjectIdInformation = 8,
  FileFsMaximumInformation = 9
} FS_INFORMATION_CLASS, *PFS_INFORMATION_CLASS;

// ---- file information records ---------------------------------------------------

typedef struct _FILE_BASIC_INFORMATION {
  // Times are 100 ns units since 1601, so 10,000,000 units make one second.
  LARGE_INTEGER CreationTime;    // 0 in a set: leave unchanged
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  ULONG FileAttributes;          // 0 in a set: leave unchanged
} FILE_BASIC_INFORMATION, *PFILE_BASIC_INFORMATION;

// EndOfFile is the length of the data, AllocationSize the space reserved for it. A 5000-byte file
// in 4096-byte clusters typically shows 5000 and 8192.
typedef struct _FILE_STANDARD_INFORMATION {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG NumberOfLinks;
  BOOLEAN DeletePending;
  BOOLEAN Directory;
} FILE_STANDARD_INFORMATION, *PFILE_STANDARD_INFORMATION;

// Useful for handles opened for synchronous I/O, where the system keeps a position; other handles
// pass an offset with each request.
typedef struct _FILE_POSITION_INFORMATION {
  LARGE_INTEGER CurrentByteOffset;
} FILE_POSITION_INFORMATION, *PFILE_POSITION_INFORMATION;

// TRUE marks the file for deletion and FALSE withdraws the mark. The handle needs DELETE access,
// the removal waits for the last handle to close, and a directory must be empty.
typedef struct _FILE_DISPOSITION_INFORMATION {
  BOOLEAN DeleteFile;
} FILE_DISPOSITION_INFORMATION, *PFILE_DISPOSITION_INFORMATION;

// Allocate offsetof(FileName) + FileNameLength bytes. Alignment puts FileName at 12 on 32-bit and
// 20 on 64-bit systems, so a three-character name needs 18 or 26 bytes. The target must be on the
// same volume.
typedef struct _FILE_RENAME_INFORMATION {
  BOOLEAN ReplaceIfExists;
  HANDLE RootDirectory;
  ULONG FileNameLength;  // bytes
  WCHAR FileName[1];
} FILE_RENAME_INFORMATION, *PFILE_RENAME_INFORMATION;

// Setting this truncates or extends the file; the handle needs FILE_WRITE_DATA.
typedef struct _FILE_END_OF_FILE_INFORMATION {
  LARGE_INTEGER EndOfFile;
} FILE_END_OF_FILE_INFORMATION, *PFILE_END_OF_FILE_INFORMATION;

// Reserves space without raising EndOfFile, but a value below the current end of file truncates
// the data.
typedef struct _FILE_ALLOCATION_INFORMATION {
  LARGE_INTEGER AllocationSize;
} FILE_ALLOCATION_INFORMATION, *PFILE_ALLOCATION_INFORMATION;

typedef struct _FILE_NETWORK_OPEN_INFORMATION {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG FileAttributes;
} FILE_NETWORK_OPEN_INFORMATION, *PFILE_NETWORK_OPEN_INFORMATION;

// The name is counted, not terminated, and is relative to the volume, so it carries no drive or
// device prefix.
typedef struct _FILE_NAME_INFORMATION {
  ULONG FileNameLength;  // bytes
  WCHAR FileName[1];
} FILE_NAME_INFORMATION, *PFILE_NAME_INFORMATION;

// Directory entries: chained by NextEntryOffset (bytes from this entry's
// start, 0 for the last one); names are counted, not terminated.
typedef struct _FILE_DIRECTORY_INFORMATION {
  // Add this to the entry's byte address, not to a typed pointer. Entries start on 8-byte
  // boundaries: a five-character name ends at 64 + 10 = 74, so the next entry can start at 80.
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  // EndOfFile comes before AllocationSize here, the reverse of FILE_STANDARD_INFORMATION and
  // FILE_NETWORK_OPEN_INFORMATION, so the pair can't be copied as a block.
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;
  WCHAR FileName[1];
} FILE_DIRECTORY_INFORMATION, *PFILE_DIRECTORY_INFORMATION;

typedef struct _FILE_BOTH_DIR_INFORMATION {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;  // bytes
  ULONG EaSize;
  // Zero when the file has no separate short name. The largest value is 24, for twelve characters:
  // eight, a dot and three.
  CHAR ShortNameLength;  // bytes
  WCHAR ShortName[12];
  WCHAR FileName[1];
} FILE_BOTH_DIR_INFORMATION, *PFILE_BOTH_DIR_INFORMATION;

// ---- volume information records -------------------------------------------------

typedef struct _FILE_FS_VOLUME_INFORMATION {
  LARGE_INTEGER VolumeCreationTime;
  ULONG VolumeSerialNumber;
  ULONG VolumeLabelLength;  // bytes
  BOOLEAN SupportsObjects;
  WCHAR VolumeLabel[1];
} FILE_FS_VOLUME_INFORMATION, *PFILE_FS_VOLUME_INFORMATION;

typedef struct _FILE_FS_LABEL_INFORMATION {
  ULONG VolumeLabelLength;
  WCHAR VolumeLabel[1];
} FILE_FS_LABEL_INFORMATION, *PFILE_FS_LABEL_INFORMATION;

// Bytes are units * sectors per unit * bytes per sector: 1000 * 8 * 512 = 4,096,000. Keep the
// product in 64 bits, as volumes easily exceed 4 GB.
typedef struct _FILE_FS_SIZE_INFORMATION {
  LARGE_INTEGER TotalAllocationUnits;
  LARGE_INTEGER AvailableAllocationUnits;
  ULONG SectorsPerAllocationUnit;
  ULONG BytesPerSector;
} FILE_FS_SIZE_INFORMATION, *PFILE_FS_SIZE_INFORMATION;

typedef struct _FILE_FS_FULL_SIZE_INFORMATION {
  LARGE_INTEGER TotalAllocationUnits;
  // May be lower than the actual free count when a disk quota limits the caller.
  LARGE_INTEGER CallerAvailableAllocationUnits;
  LARGE_INTEGER ActualAvailableAllocationUnits;
  ULONG SectorsPerAllocationUnit;
  ULONG BytesPerSector;
} FILE_FS_FULL_SIZE_INFORMATION, *PFILE_FS_FULL_SIZE_INFORMATION;

// DeviceType takes a FILE_DEVICE_* value to compare for equality; Characteristics is a bit mask,
// tested for flags such as FILE_REMOVABLE_MEDIA.
typedef struct _FILE_FS_DEVICE_INFORMATION {
  DEVICE_TYPE DeviceType;
  ULONG Characteristics;
} FILE_FS_DEVICE_INFORMATION, *PFILE_FS_DEVICE_INFORMATION;

// The name follows the fixed part, so sizeof is too small for most: "NTFS" takes 8 bytes from
// offset 12, 20 in all against a sizeof of 16.
typedef struct _FILE_FS_ATTRIBUTE_INFORMATION {
  ULONG FileSystemAttributes;
  LONG MaximumComponentNameLength;
  ULONG FileSystemNameLength;  // bytes
  WCHAR FileSystemName[1];
} FILE_FS_ATTRIBUTE_INFORMATION, *PFILE_FS_ATTRIBUTE_INFORMATION;

static_assert(sizeof(FILE_BASIC_INFORMATION) == 40);
static_assert(offsetof(FILE_BASIC_INFORMATION, FileAttributes) == 32);
static_assert(sizeof(FILE_STANDARD_INFORMATION) == 24);
static_assert(offsetof(FILE_STANDARD_INFORMATION, DeletePending) == 20);
static_assert(sizeof(FILE_NETWORK_OPEN_INFORMATION) == 56);
static_assert(offsetof(FILE_DIRECTORY_INFORMATION, FileName) == 64);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, FileAttributes) == 56);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, ShortNameLength) == 68);
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, ShortName) == 70);
// The short name begins at 70 and takes 24 bytes, which gives 94. Sizeof is larger because of the
// one-element array, so compute entry lengths from offsetof.
static_assert(offsetof(FILE_BOTH_DIR_INFORMATION, FileName) == 94);
static_assert(offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel) == 18);
static_assert(sizeof(FILE_FS_VOLUME_INFORMATION) == 24);
static_assert(sizeof(FILE_FS_SIZE_INFORMATION) == 24);
static_assert(sizeof(FILE_FS_DEVICE_INFORMATION) == 8);
static_assert(offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName) == 12);
static_assert(sizeof(FILE_FS_ATTRIBUTE_INFORMATION) == 16);

// ---- events and waits --------------------------------------------------------------

typedef enum _EVENT_TYPE : uint32_t { NotificationEvent = 0, SynchronizationEvent = 1 } EVENT_TYPE;

#define EVENT_QUERY_STATE  0x00000001u
#define EVENT_MODIFY_STATE 0x00000002u
#define EVENT_ALL_ACCESS   (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)

// ---- system calls -------------------------------------------------------------------

NTSTATUS NTAPI NtCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                            PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER AllocationSize, ULONG FileAttributes,
                            ULONG ShareAccess, ULONG CreateDisposition, ULONG CreateOptions, PVOID EaBuffer,
                            ULONG EaLength);
// Opens an existing object only, like NtCreateFile with FILE_OPEN. The caller owns the returned
// handle and releases it with NtClose.
NTSTATUS NTAPI NtOpenFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                          PIO_STATUS_BLOCK IoStatusBlock, ULONG ShareAccess, ULONG OpenOptions);
// On an asynchronous handle this may return STATUS_PENDING, which NT_SUCCESS accepts although no
// data has arrived yet. Buffer and status block must then stay valid until completion. A null
// ByteOffset uses the current position of a synchronous handle. Reading at or past the end gives
// STATUS_END_OF_FILE.
NTSTATUS NTAPI NtReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                          PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                          PULONG Key);
// Success can still mean fewer bytes than asked, so the count is in the status block's
// Information. The lifetime rules for pending requests are those of NtReadFile.
NTSTATUS NTAPI NtWriteFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                           PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset,
                           PULONG Key);
NTSTATUS NTAPI NtClose(HANDLE Handle);
// If a trailing name doesn't fit, the fixed part is filled and STATUS_BUFFER_OVERFLOW returned.
// That is a warning code, negative as an NTSTATUS, so NT_SUCCESS rejects it.
NTSTATUS NTAPI NtQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                      ULONG Length, FILE_INFORMATION_CLASS FileInformationClass);
NTSTATUS NTAPI NtSetInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                    ULONG Length, FILE_INFORMATION_CLASS FileInformationClass);
// Each call continues the scan kept with the handle until STATUS_NO_MORE_FILES; RestartScan begins
// again. The FileName pattern given on the first call stays in force for the handle. One call can
// return several chained entries unless ReturnSingleEntry is set.
NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                                    PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation, ULONG Length,
                                    FILE_INFORMATION_CLASS FileInformationClass, BOOLEAN ReturnSingleEntry,
                                    PUNICODE_STRING FileName, BOOLEAN RestartScan);
NTSTATUS NTAPI NtQueryVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FsInformation,
                                            ULONG Length, FS_INFORMATION_CLASS FsInformationClass);
NTSTATUS NTAPI NtSetVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FsInformation,
                                          ULONG Length, FS_INFORMATION_CLASS FsInformationClass);
// Takes a name instead of a handle, so there is nothing to close afterwards.
NTSTATUS NTAPI NtQueryAttributesFile(POBJECT_ATTRIBUTES ObjectAttributes, PFILE_BASIC_INFORMATION FileInformation);
NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES ObjectAttributes,
                                         PFILE_NETWORK_OPEN_INFORMATION FileInformation);
NTSTATUS NTAPI NtDeleteFile(POBJECT_ATTRIBUTES ObjectAttributes);
// For IOCTL codes; the number of output bytes comes back in Information. FSCTL codes go to
// NtFsControlFile, which has the same parameters.
NTSTATUS NTAPI NtDeviceIoControlFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                                     PIO_STATUS_BLOCK IoStatusBlock, ULONG IoControlCode, PVOID InputBuffer,
                                     ULONG InputBufferLength, PVOID OutputBuffer, ULONG OutputBufferLength);
NTSTATUS NTAPI NtFsControlFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                               PIO_STATUS_BLOCK IoStatusBlock, ULONG FsControlCode, PVOID InputBuffer,
                               ULONG InputBufferLength, PVOID OutputBuffer, ULONG OutputBufferLength);
// Cancels only requests the calling thread issued on this handle. They still complete, so their
// buffers must be kept until then.
NTSTATUS NTAPI NtCancelIoFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock);
NTSTATUS NTAPI NtFlushBuffersFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock);

// A NotificationEvent stays signaled and releases every waiter until it is reset; a
// SynchronizationEvent releases one waiter and resets itself.
NTSTATUS NTAPI NtCreateEvent(PHANDLE EventHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                             EVENT_TYPE EventType, BOOLEAN InitialState);
NTSTATUS NTAPI NtSetEvent(HANDLE EventHandle, PLONG PreviousState);
// Does the same as NtClearEvent but can also report the earlier state; PreviousState may be null.
NTSTATUS NTAPI NtResetEvent(HANDLE EventHandle, PLONG PreviousState);
NTSTATUS NTAPI NtClearEvent(HANDLE EventHandle);
// Timeout: null waits for ever; negative is relative, positive absolute
// (100 ns units since 1601).
NTSTATUS NTAPI NtWaitForSingleObject(HANDLE Handle, BOOLEAN Alertable, PLARGE_INTEGER Timeout);

}  // extern "C"
