// Record framing of the volume-file stream: record headers, fragments, the block grid with its
// sync headers and the size limit of the current volume. Writer routines run on backup handles,
// reader routines on restore handles.
#pragma once

#include "native/archive/tqfs_handle.h"

TQFS_STATUS TQFSWriteRecordHeader(PTQFS_HANDLE handle, ULONG length);
// A null source writes zeros; written receives the count written, also on failure.
TQFS_STATUS TQFSWriteBytes(PTQFS_HANDLE handle, const VOID* source, ULONG length, PULONG written);
TQFS_STATUS TQFSWriteFromRing(PTQFS_HANDLE handle, PTQFS_RING ring, ULONG length);

TQFS_STATUS TQFSReadRecordHeader(PTQFS_HANDLE handle);
// A null destination skips the bytes.
TQFS_STATUS TQFSReadBytes(PTQFS_HANDLE handle, PVOID destination, ULONG length, PULONG read);
TQFS_STATUS TQFSUnreadBytes(PTQFS_HANDLE handle, const VOID* bytes, ULONG length);
TQFS_STATUS TQFSUnreadRecordHeader(PTQFS_HANDLE handle);
// 0 when the next record carries every bit of wanted in wanted's phase, else 0x0BCE0002 with the
// header pushed back.
TQFS_STATUS TQFSExpectRecord(PTQFS_HANDLE handle, ULONG wanted);
TQFS_STATUS TQFSExpectRecordIfNeeded(PTQFS_HANDLE handle, ULONG wanted);
TQFS_STATUS TQFSExpectRecordMasked(PTQFS_HANDLE handle, ULONG wanted, ULONG forbidden);
// The state word of the next record header, which stays unread. Unlike the expectations it reports
// an archive that ends there (0xCBCE0107) and a volume change (0x8BCE0002).
TQFS_STATUS TQFSPeekRecordState(PTQFS_HANDLE handle, PULONG state);
