// The data phase of a restore: one step per object start, data record or object end. Objects are
// written onto the targets that the mapping table gives; problems with one object are warnings and
// its records are still consumed.
#include <cstring>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_decompress.h"
#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_mappings.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_restore_step.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"
#include "platform/nt/ntstatus.h"

namespace {

const ULONG kTargetAttributes = 0x2020u;  // archive, not content-indexed

ULONG High(LONGLONG v) { return (ULONG)((ULONGLONG)v >> 32); }

// A warning's line in place of the progress line, counted against the completion text, and the
// progress line redrawn under it.
template <typename... Args>
VOID Warn(PTQFS_HANDLE h, PCSTR format, Args... args) {
  TQFSClearProgressLine();
  EnvPrintf(format, args...);
  h->ulWarnings++;
  TQFSProgressUpdate(&h->Progress, 0, TRUE);
}

TQFS_STATUS InvalidRecord(PTQFS_HANDLE h, TQFS_STATUS status, ULONG prev) {
  EnvPrintf(
      "\n\rTQFS entered into invalid state (4)!!!! retStatus=0x%x, ulState=0x%x, ulFileInd=0x%x, ulOldInd=0x%x, "
      "ushlWriteSize=0x%x.\n\r",
      status, h->ulState, h->ulFileInd, prev, h->ushlWriteSize);
  return TQFS_STATUS_INVALID_STATE;
}

LARGE_INTEGER Time(LONGLONG value) {
  LARGE_INTEGER t;
  t.QuadPart = value;
  return t;
}

NTSTATUS SetTimes(PCWSTR path, const TQFS_OBJECT_INFO* info) {
  const LARGE_INTEGER creation = Time(info->llCreationTime), access = Time(info->llLastAccessTime);
  const LARGE_INTEGER write = Time(info->llLastWriteTime), change = Time(info->llChangeTime);
  return EnvFileSetBasicInfoW(path, &creation, &access, &write, &change, info->ulAttributes);
}

VOID WarnUnmapped(PTQFS_HANDLE h, PCUNICODE_STRING name) {
  Warn(h, "WARNING: \"%s\": not mapped, skipped\n\r", TQFSPrintablePath(TQFSNtPath(name)));
}

// Target of entry e and the folders of its pair; null path with the failure when it cannot be
// formed, null path with success when no pair maps it (after the warning).
TQFS_STATUS Target(PTQFS_HANDLE h, PMFS_ENTRY e, PCWSTR* path) {
  LONG pair = -1;
  *path = TQFSMappedPath(&h->MappingTable, &e->Name, &pair);
  if (*path == nullptr) return TQFSGetLastStatus();
  if (pair < 0) {
    *path = nullptr;
    WarnUnmapped(h, &e->Name);
    return TQFS_STATUS_OK;
  }
  const TQFS_STATUS folders = TQFSCreateMappingDirs(&h->MappingTable, pair);
  // Creating the folders reuses the path buffers.
  *path = TQFSMappedPath(&h->MappingTable, &e->Name, nullptr);
  if (*path == nullptr) return TQFSGetLastStatus();
  if (TQFS_FAILED(folders)) {
    Warn(h, "WARNING: \"%s\": can't create directory that contains this path (%s)\n\r", TQFSPrintablePath(*path),
         TQFSStatusText(folders));
  }
  return TQFS_STATUS_OK;
}

TQFS_STATUS RestoreDirectory(PTQFS_HANDLE h, PMFS_ENTRY e, const TQFS_OBJECT_INFO* info) {
  PCWSTR path = nullptr;
  const TQFS_STATUS status = Target(h, e, &path);
  if (TQFS_FAILED(status) || path == nullptr) return status;
  NTSTATUS created = 0;
  if (!EnvFileExistsW(path)) created = EnvDirCreateW(path);
  if (NT_SUCCESS(created) || created == STATUS_OBJECT_NAME_COLLISION) {
    const NTSTATUS set = SetTimes(path, info);
    if (!NT_SUCCESS(set))
      Warn(h, "WARNING: \"%s\": can't set attributes for directory (%s)\n\r", TQFSPrintablePath(path),
           TQFSStatusText((TQFS_STATUS)set));
  } else {
    Warn(h, "WARNING: \"%s\": can't create directory (%s)\n\r", TQFSPrintablePath(path),
         TQFSStatusText((TQFS_STATUS)created));
  }
  return TQFS_STATUS_OK;
}

// The object start record (or the end of the objects), the directories skipped over, and the
// target of the new object opened.
TQFS_STATUS ObjectStart(PTQFS_HANDLE h) {
  PMFS table = h->pMfs;
  const ULONG prev = h->ulFileInd;
  ULONG next = 0;
  TQFS_STATUS status = TQFSPeekRecordState(h, &next);
  if (TQFS_FAILED(status)) return status;
  if (TQFSPhase(next) == TQFS_PHASE_END) {
    // Only directories remain.
    h->ulFileInd = table->ulCount;
  } else {
    status = TQFSExpectRecord(h, TQFS_FLAG_OBJECT_START | TQFS_PHASE_DATA);
    if (status != TQFS_STATUS_OK) return TQFS_FAILED(status) ? status : InvalidRecord(h, status, prev);
    if (h->ulFileInd < prev || h->ulFileInd >= table->ulCount) return TQFS_STATUS_FILE_INDEX;
    const PTQFS_OBJECT_INFO info = MFSObjectInfo(&table->pEntries[h->ulFileInd]);
    if (info == nullptr || (info->ulKind & TQFS_OBJECT_HAS_DATA) == 0) return TQFS_STATUS_BAD_FILE_TYPE;
  }
  if (prev == 0) TQFSProgressUpdate(&h->Progress, TQFS_OBJECT_WEIGHT, TRUE);
  for (ULONG i = h->ulOldInd + 1; i < h->ulFileInd; i++) {
    TQFSProgressUpdate(&h->Progress, TQFS_OBJECT_WEIGHT, FALSE);
    const PTQFS_OBJECT_INFO info = MFSObjectInfo(&table->pEntries[i]);
    if (info == nullptr || info->ulKind != TQFS_OBJECT_DIRECTORY) continue;
    status = RestoreDirectory(h, &table->pEntries[i], info);
    if (TQFS_FAILED(status)) return status;
  }
  h->ulOldInd = h->ulFileInd;
  if (h->ulFileInd == table->ulCount) return TQFS_STATUS_OK;

  PMFS_ENTRY e = &table->pEntries[h->ulFileInd];
  const bool file = MFSObjectInfo(e)->ulKind == TQFS_OBJECT_FILE;
  PCWSTR path = nullptr;
  status = Target(h, e, &path);
  if (TQFS_FAILED(status)) return status;
  if (path == nullptr) return TQFS_STATUS_OK;  // not mapped: its records are read and dropped
  NTSTATUS open = 0;
  HANDLE opened = TQFS_NO_HANDLE;
  if (file && !TQFSHandleOpen(h->hFile)) {
    EnvFileSetAttributesW(path, kTargetAttributes);  // a read-only file is overwritten too
    open = EnvFileCreateW(path, 0x40000000u, 3u, &opened);
    if (NT_SUCCESS(open)) h->hFile = opened;
  } else if (!file && !TQFSHandleOpen(h->hDevice)) {
    open = EnvDeviceOpenW(path, &opened);
    if (NT_SUCCESS(open)) h->hDevice = opened;
  }
  if (!NT_SUCCESS(open) || (!TQFSHandleOpen(h->hFile) && !TQFSHandleOpen(h->hDevice))) {
    h->hFile = h->hDevice = TQFS_NO_HANDLE;
    Warn(h, "WARNING: \"%s\": can't %s (%s)\n\r", TQFSPrintablePath(path), file ? "create file" : "open device",
         TQFSStatusText((TQFS_STATUS)open));
  }
  return TQFS_STATUS_OK;
}

// Writes the next piece of decoded data, at most 64 KiB, and never beyond the object's size.
TQFS_STATUS WritePiece(PTQFS_HANDLE h, PMFS_ENTRY e, const TQFS_OBJECT_INFO* info) {
  PTQFS_RING out = &h->OutRing;
  const ULONG m = out->ulUsed < TQFS_FRAGMENT_MAX ? out->ulUsed : TQFS_FRAGMENT_MAX;
  if (m == 0) return TQFS_STATUS_OK;
  if ((ULONGLONG)h->llFilePos + m > info->ullSize) return TQFS_STATUS_FILE_TOO_LARGE;
  const bool file = TQFSHandleOpen(h->hFile);
  if ((h->ulErrorBits & TQFS_ERROR_WRITE) == 0 && (file || TQFSHandleOpen(h->hDevice))) {
    // Written straight from the ring unless the piece wraps around its end.
    const UCHAR* bytes = out->pData + out->ulReadPos;
    if (out->ulCapacity - out->ulReadPos < m) {
      TQFSRingTake(out, h->WorkRing1.pData, m, nullptr);
      bytes = h->WorkRing1.pData;
    }
    ULONG count = 0;
    const NTSTATUS status = file ? EnvFileWrite(h->hFile, bytes, m, &count)
                                 : EnvDeviceWrite(h->hDevice, (ULONGLONG)h->llFilePos, bytes, m, &count, 0);
    if (!NT_SUCCESS(status) || count != m) {
      PCWSTR path = TQFSMappedPath(&h->MappingTable, &e->Name, nullptr);
      Warn(h, "WARNING: \"%s\": can't write data, Offset=0x%x %x, Length=0x%x (%s)\n\r", TQFSPrintablePath(path),
           High(h->llFilePos), (ULONG)h->llFilePos, m, TQFSStatusText((TQFS_STATUS)status));
      // A file stops receiving data; a device skips the failed piece and goes on.
      if (file) h->ulErrorBits |= TQFS_ERROR_WRITE;
    }
    if (bytes != h->WorkRing1.pData) TQFSRingTake(out, nullptr, m, nullptr);
  } else {
    TQFSRingTake(out, nullptr, m, nullptr);
  }
  h->llFilePos += m;
  TQFSProgressUpdate(&h->Progress, m, FALSE);
  return TQFS_STATUS_OK;
}

// Reads the data record's payload and decodes a compressed one, straight behind the data waiting
// in OutRing when the record came whole and there is room; a record that a volume end cut is
// collected there and decoded once its rest came (0x8BCE0002 in between). A stored payload is
// read straight into OutRing where it fits there without wrapping.
TQFS_STATUS Collect(PTQFS_HANDLE h) {
  const ULONG n = h->ushlWriteSize;
  const bool whole = h->ulPackedSize == 0;
  if (whole) h->ulPackedSize = n;
  ULONG got = 0;
  if ((h->ulState & TQFS_FLAG_COMPRESSED) == 0) {
    ULONG room = 0;
    PUCHAR tail = TQFSRingTail(&h->OutRing, n, &room);
    if (tail != nullptr && room >= n) {
      const TQFS_STATUS status = TQFSReadBytes(h, tail, n, &got);
      TQFSRingCommit(&h->OutRing, got);
      if (TQFS_FAILED(status)) return status;
      h->ulPackedSize = 0;
      return TQFS_STATUS_OK;
    }
  }
  const TQFS_STATUS status = TQFSReadBytes(h, h->WorkRing1.pData, n, &got);
  const bool compressed = (h->ulState & TQFS_FLAG_COMPRESSED) != 0;
  ULONG room = 0;
  PUCHAR tail = whole && compressed && status == TQFS_STATUS_OK ? TQFSRingTail(&h->OutRing, TQFS_BLOCK_MAX, &room) : nullptr;
  if (tail != nullptr && room >= TQFS_BLOCK_MAX) {
    const ULONG decoded = TQFSDecompress(tail, TQFS_BLOCK_MAX, h->WorkRing1.pData, n);
    if (decoded == 0) return TQFS_STATUS_BLOCK_CORRUPT;
    TQFSRingCommit(&h->OutRing, decoded);
  } else {
    if (got != 0) {
      const TQFS_STATUS append = TQFSRingAppend(&h->OutRing, h->WorkRing1.pData, got);
      if (TQFS_FAILED(append)) return append;
    }
    if (TQFS_FAILED(status)) return status;
    if (compressed) {
      const TQFS_STATUS decode = TQFSDecompressBlock(&h->OutRing, h->ulPackedSize, nullptr, &h->WorkRing1, &h->WorkRing2);
      if (TQFS_FAILED(decode)) return decode;
    }
  }
  h->ulPackedSize = 0;
  return TQFS_STATUS_OK;
}

TQFS_STATUS ObjectEnd(PTQFS_HANDLE h, PMFS_ENTRY e, const TQFS_OBJECT_INFO* info) {
  h->ulState &= ~TQFS_FLAG_IN_OBJECT;
  PCWSTR path = TQFSMappedPath(&h->MappingTable, &e->Name, nullptr);
  if (path == nullptr) return TQFSGetLastStatus();
  const bool file = TQFSHandleOpen(h->hFile);
  NTSTATUS status = 0;
  if (file)
    status = EnvFileClose(h->hFile);
  else if (TQFSHandleOpen(h->hDevice))
    status = EnvDeviceClose(h->hDevice);
  h->hFile = h->hDevice = TQFS_NO_HANDLE;
  if (!NT_SUCCESS(status)) {
    Warn(h, "WARNING: \"%s\": can't close handle (%s)\n\r", TQFSPrintablePath(path), TQFSStatusText((TQFS_STATUS)status));
  }
  if (file) {
    status = SetTimes(path, info);
    if (!NT_SUCCESS(status)) {
      Warn(h, "WARNING: \"%s\": can't set attributes for file (%s)\n\r", TQFSPrintablePath(path),
           TQFSStatusText((TQFS_STATUS)status));
    }
  }
  if ((ULONGLONG)h->llFilePos < info->ullSize) {
    TQFSClearProgressLine();
    EnvPrintf("WARNING: \"%s\": only part of the file is restored because the file is truncated.\n\r",
              TQFSPrintablePath(path));
    h->ulWarnings++;
    TQFSProgressUpdate(&h->Progress, (LONGLONG)(info->ullSize - (ULONGLONG)h->llFilePos), TRUE);
  } else if ((ULONGLONG)h->llFilePos > info->ullSize) {
    return TQFS_STATUS_FILE_TOO_LARGE;
  }
  if (h->OutRing.ulUsed != 0) {
    Warn(h, "WARNING: \"%s\": write buffer is not flushed\n\r", TQFSPrintablePath(path));
  }
  if (h->ulPackedSize != 0) {
    Warn(h, "WARNING: \"%s\": file block is not completed\n\r", TQFSPrintablePath(path));
    h->ulPackedSize = 0;
  }
  TQFSRingTake(&h->OutRing, nullptr, h->OutRing.ulUsed, nullptr);
  h->llFilePos = 0;
  h->ulFileInd++;
  h->ulErrorBits = 0;
  TQFSProgressUpdate(&h->Progress, TQFS_OBJECT_WEIGHT, FALSE);
  return TQFS_STATUS_OK;
}

}  // namespace

TQFS_STATUS TQFSRestoreDataStep(PTQFS_HANDLE h) {
  if (h->ulState & TQFS_FLAG_NOT_STARTED) {
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    h->ulFileInd = 0;
    h->llFilePos = 0;
    if (h->pMfs == nullptr) return TQFS_STATUS_NO_MFS;
    EnvPrintf("\n\r%s in progress...\n\r", "Restore");
    return TQFS_STATUS_OK;
  }
  if (h->ulState & TQFS_FLAG_DONE) {
    // A clean run only: every object's end record read and nothing to warn about.
    EnvConsPuts(h->ulWarnings != 0 ? "\n\rRestore completed with warnings.\n\r"
                                   : "\n\rRestore completed successfully.\n\r");
    h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_MASK);
    h->ulState |= TQFS_FLAG_NOT_STARTED | TQFS_PHASE_END;
    return TQFS_STATUS_OK;
  }
  PMFS table = h->pMfs;
  if (h->ulFileInd >= table->ulCount) {
    h->ulState |= TQFS_FLAG_DONE;
    return TQFS_STATUS_OK;
  }
  TQFS_STATUS status;
  // The start is dealt with once: a volume change inside the object's first record repeats the
  // step with the object already open.
  if (h->llFilePos == 0 && h->OutRing.ulUsed == 0 && (h->ulState & TQFS_FLAG_IN_OBJECT) == 0) {
    status = ObjectStart(h);
    if (TQFS_FAILED(status) || h->ulFileInd >= table->ulCount) return status;
  }
  PMFS_ENTRY e = &table->pEntries[h->ulFileInd];
  const PTQFS_OBJECT_INFO info = MFSObjectInfo(e);

  const ULONG prev = h->ulFileInd;
  h->ulState |= TQFS_FLAG_IN_OBJECT;
  ULONG next = 0;
  status = TQFSPeekRecordState(h, &next);
  if (TQFS_FAILED(status)) return status;
  status = TQFSExpectRecord(h, TQFS_PHASE_DATA);
  h->ulState |= TQFS_FLAG_IN_OBJECT;
  if (TQFS_FAILED(status)) return status;
  if (status != TQFS_STATUS_OK || (h->ulState & TQFS_FLAG_OBJECT_START) || h->ulFileInd != prev ||
      h->ushlWriteSize > TQFS_FRAGMENT_MAX)
    return InvalidRecord(h, status, prev);

  const bool end = (h->ulState & TQFS_FLAG_OBJECT_END) != 0;
  if (!end) {
    status = Collect(h);
    if (TQFS_FAILED(status)) return status;
  }
  if (h->ulPackedSize == 0 && (end || h->OutRing.ulUsed >= TQFS_FRAGMENT_MAX)) {
    status = WritePiece(h, e, info);
    if (TQFS_FAILED(status)) return status;
  }
  return end ? ObjectEnd(h, e, info) : TQFS_STATUS_OK;
}
