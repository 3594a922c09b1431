// The engine handle: one per archive being written or read, plus a chained one while a volume
// switch is under way.
#pragma once

#include "native/archive/tqfs_mfs.h"
#include "native/archive/tqfs_types.h"

// Volume I/O routine of a restore handle.
typedef TQFS_STATUS (*TQFS_VOLUME_CALLBACK)(PVOID context, ULONG operation, PVOID buffer, ULONG length,
                                            PULONG done);
#define TQFS_VOLUME_OPEN 1u
#define TQFS_VOLUME_READ 2u
#define TQFS_VOLUME_CLOSE 6u

#define TQFS_MODE_BACKUP 0x10u
#define TQFS_MODE_RESTORE 0x20u
#define TQFS_MODE_WAITING 0x40u  // chained backup handle until the caller opened the next volume file

#define TQFS_ERROR_READ 0x1u   // reading the current object's source failed
#define TQFS_ERROR_WRITE 0x2u  // restore: writing the current object failed

#define TQFS_DEFAULT_BLOCK_SIZE 0x2000000u
#define TQFS_DEFAULT_MAX_FILE_SIZE 0x40000000ll
#define TQFS_STREAM_RING_SIZE 131072u
#define TQFS_WORK_RING_SIZE 65536u
#define TQFS_FRAGMENT_MAX 65536u
// Progress weight of every object besides its bytes.
#define TQFS_OBJECT_WEIGHT 2048u
// Data-phase bytes a volume must take before it may be full.
#define TQFS_MIN_VOLUME_DATA 256

typedef struct _TQFS_PROGRESS {
  ULONGLONG ullPosition;
  ULONGLONG ullTotal;
  ULONG ulLastPercent;
  UCHAR bDisplay;
} TQFS_PROGRESS, *PTQFS_PROGRESS;

// Restore mapping pairs (name in the archive, target), tried in insertion order.
typedef struct _TQFS_MAPPING_TABLE {
  ULONG ulCount;
  PUNICODE_STRING pFrom;
  PUNICODE_STRING pTo;
  PUCHAR pCreated;
} TQFS_MAPPING_TABLE, *PTQFS_MAPPING_TABLE;

typedef struct _TQFS_HANDLE {
  ULONG ulBlockPos;   // block grid position; before the grid starts, the block size to use (0 default)
  ULONG ulBlockSize;  // 0 until the header properties record is complete
  ULONG ulMode;
  ULONG ulState;
  TQFS_HEADER Header;
  TQFS_RING InRing;
  TQFS_RING OutRing;
  ULONG ulRecordLeft;
  ULONG ushlWriteSize;
  PMFS pMfs;
  TQFS_VOLUME_CALLBACK pfnVolume;
  PVOID pVolumeContext;
  ULONG ulFileInd;
  LONGLONG llFilePos;
  ULONG ulOldInd;
  LONGLONG llBkSize;
  LONGLONG llCurBkSize;
  ULONG UnReadSize;
  TQFS_PROGRESS Progress;
  ULONG ulErrorBits;
  LONGLONG llMaxFileSize;
  LONGLONG llVolDataSize;
  struct _TQFS_HANDLE* pNextVolume;
  struct _TQFS_HANDLE* pPrevVolume;
  HANDLE hDevice;
  HANDLE hFile;
  ULONG ulPackedSize;
  UCHAR bInHeader;
  UCHAR bInSync;
  TQFS_MAPPING_TABLE MappingTable;
  TQFS_RING WorkRing1;
  TQFS_RING WorkRing2;
  LONGLONG llLastSizePos1;
  LONGLONG llLastSizePos2;
  // Sources left out, unreadable or patched with zeros: the completion text says so.
  ULONG ulWarnings;
  // Index + 1 of the object whose start weight was counted, so a start record that a volume
  // switch cut does not count it twice.
  ULONG ulCountedInd;
} TQFS_HANDLE, *PTQFS_HANDLE;

inline ULONG TQFSPhase(ULONG state) { return state & TQFS_PHASE_MASK; }
inline BOOLEAN TQFSHandleOpen(HANDLE h) { return h != TQFS_NO_HANDLE; }

// A new backup handle, or null with the last status set.
PTQFS_HANDLE TQFSCreate(void);
// Closes the volume routine's file (caller's handle) and releases the handle with its chain.
TQFS_STATUS TQFSClose(PTQFS_HANDLE handle);
// Releases a handle and its chain without the closing call; a block without the magic is left alone.
VOID TQFSFree(PTQFS_HANDLE handle);
// TQFSFree without the magic test, for a handle the engine knows it made.
VOID TQFSRelease(PTQFS_HANDLE handle);

// A zero-filled handle of mode at state 0x41 with no object handles open; null without memory.
PTQFS_HANDLE TQFSNewHandle(ULONG mode);
// Gives the stream and work rings their working sizes.
TQFS_STATUS TQFSReserveRings(PTQFS_HANDLE handle);
// A new handle of from's mode (without waiting) for the next volume behind from, sharing from's object table,
// work rings, sizes and progress; not linked yet. Null without memory.
PTQFS_HANDLE TQFSNewChained(PTQFS_HANDLE from);
// Backup: chains the handle of the next volume onto a full one (the writer then returns 0x8BCE0002).
TQFS_STATUS TQFSChainVolume(PTQFS_HANDLE full);
// A chained handle whose object table is written (backup) or read (restore) merges into the
// caller's handle.
TQFS_STATUS TQFSMergeVolume(PTQFS_HANDLE chained);

TQFS_STATUS TQFSSetMaxFileSize(PTQFS_HANDLE handle, ULONG low, LONG high);
TQFS_STATUS TQFSNextVolume(PTQFS_HANDLE handle, BOOLEAN newDisk);

// Adds delta to the progress and redraws "\r %3li%% completed " when the percentage changed or
// force is set (and the display is on).
VOID TQFSProgressUpdate(PTQFS_PROGRESS progress, LONGLONG delta, BOOLEAN force);

// Releases every mapping pair.
VOID TQFSFreeMappings(PTQFS_MAPPING_TABLE table);

// A new restore handle over the volume files whose first is name, positioned behind the first
// volume's header properties; null with the last status set.
PTQFS_HANDLE TQFSOpen(PCUNICODE_STRING name);

// Creates the handle's object table when it has none (a restore handle then reads up to its end).
TQFS_STATUS MFSEnsure(PTQFS_HANDLE handle);
// Finalizes the table once, sets the progress total and the header's object-kinds mask.
TQFS_STATUS MFSPrepare(PTQFS_HANDLE handle);
// ulKinds of the header from the object table.
VOID TQFSComputeKinds(PTQFS_HANDLE handle);
