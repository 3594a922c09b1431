// The sector reader: finds the run that holds a sector and produces its bytes
// from memory, from the source file's read window or from the callback.
#include <cstring>

#include "native/cdfs/cdfs_gen.h"
#include "native/cdfs/cdfs_internal.h"
#include "native/env/env.h"

// Produces image sectors by locating the run that covers a sector and copying from memory, from a
// buffered window over a source file, or from a callback. CdfsReadSectors checks that the image is
// built and loops over CdfsReadSector, which makes no such check itself. Info carries the state
// between calls: LastExtent is both the search hint and the record of which run OpenFile and the
// window belong to, so it must change together with them. Callback runs keep their own marker,
// LastCallbackExtent.
static bool CdfsExtentContains(const CdfsInfo* Info, ULONG Index, ULONG Sector) {
  if (Index >= Info->ExtentCount) return false;
  const CdfsExtent* extent = &Info->Extents[Index];
  // The end is summed in 64 bits so that a run reaching the top of the 32-bit range does not wrap.
  // A run at 20 with 3 sectors holds 20 to 22.
  return extent->StartLba <= Sector && (ULONGLONG)Sector < (ULONGLONG)extent->StartLba + extent->SectorCount;
}

// The run holding the sector, or CDFS_NONE. Ascending reads hit the run read
// last or the one after it.
static ULONG CdfsFindExtent(const CdfsInfo* Info, ULONG Sector) {
  if (Info->LastExtent != CDFS_NONE) {
    if (CdfsExtentContains(Info, Info->LastExtent, Sector)) return Info->LastExtent;
    // The successor may be one past the table; CdfsExtentContains rejects that index.
    if (CdfsExtentContains(Info, Info->LastExtent + 1, Sector)) return Info->LastExtent + 1;
  }
  ULONG lo = 0;
  ULONG hi = Info->ExtentCount;
  while (lo != hi) {
    const ULONG mid = (lo + hi) / 2;
    if (CdfsExtentContains(Info, mid, Sector)) return mid;
    // With one entry left mid equals lo, so setting lo to mid again would loop forever. This exit
    // ends the search, and the index check turns a mid + 1 past the table into a miss.
    if (hi - lo == 1) return CdfsExtentContains(Info, mid + 1, Sector) ? mid + 1 : CDFS_NONE;
    const CdfsExtent* extent = &Info->Extents[mid];
    // Runs must be sorted and must not overlap: mid does not hold the sector, so an end beyond it
    // means the whole run lies later.
    if ((ULONGLONG)extent->StartLba + extent->SectorCount > Sector) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return CDFS_NONE;
}

// Counts a disk file once per build when its data could not be read whole.
static VOID CdfsNoteReadFailure(CdfsInfo* Info, ULONG Node) {
  CdfsNode* node = CdfsNodePtr(Info, Node);
  if (node->ReadFailed) return;
  node->ReadFailed = TRUE;
  Info->UnreadFileCount++;
}

// Refills the window at FileOffset; a failure leaves zeros for the missing bytes.
static VOID CdfsFillWindow(CdfsInfo* Info, ULONG Node, ULONG FileOffset) {
  memset(Info->FileBuffer, 0, CDFS_FILE_BUFFER_SIZE);
  Info->FileBufferOffset = FileOffset;
  const ULONG size = CdfsNodePtr(Info, Node)->Size;
  // A FileOffset at or past the listed size would wrap the unsigned subtraction; it yields 0
  // instead and nothing is read.
  const ULONG wanted = size > FileOffset ? EnvMin(size - FileOffset, CDFS_FILE_BUFFER_SIZE) : 0;
  ULONG have = 0;
  bool failed = Info->OpenFile == nullptr || Info->OpenFile == INVALID_HANDLE_VALUE;
  if (!failed) {
    LONGLONG position = 0;
    failed = !NT_SUCCESS(EnvFileSetPointer(Info->OpenFile, FileOffset, &position, ENV_FILE_BEGIN));
  }
  while (!failed && have < wanted) {
    ULONG count = 0;
    const NTSTATUS status = EnvFileRead(Info->OpenFile, Info->FileBuffer + have, CDFS_FILE_BUFFER_SIZE - have, &count);
    // EnvFileRead reports the end of the file as success with a count of 0, so without the count
    // test a short file would keep this loop running.
    if (!NT_SUCCESS(status) || count == 0) break;
    have += count;
  }
  // A file shorter than its listed size is as unreadable as a missing one.
  if (have < wanted) CdfsNoteReadFailure(Info, Node);
}

static BOOLEAN CdfsReadFileSector(CdfsInfo* Info, ULONG Index, ULONG Sector, PUCHAR Buffer) {
  const CdfsExtent* extent = &Info->Extents[Index];
  // For file runs Data carries a node index, not an address.
  const ULONG node = (ULONG)(ULONG_PTR)extent->Data;
  // A failed open also records the run, so its later sectors are served as zeros without trying
  // the open again each time.
  if (Info->LastExtent != Index) {
    if (Info->OpenFile != nullptr && Info->OpenFile != INVALID_HANDLE_VALUE) EnvFileClose(Info->OpenFile);
    Info->OpenFile = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status =
        EnvFileOpen(CdfsNodePtr(Info, node)->SourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &handle);
    if (NT_SUCCESS(status)) Info->OpenFile = handle;
    // The same offset may occur in the previous file, so its window must be dropped.
    Info->FileBufferOffset = CDFS_NONE;
    Info->LastExtent = Index;
  }
  const ULONG offset = (Sector - extent->StartLba) * CDFS_SECTOR_SIZE;
  // The whole sector has to lie inside the window; ascending reads therefore refill only when they
  // run off its end.
  if (Info->FileBufferOffset == CDFS_NONE || offset < Info->FileBufferOffset ||
      (ULONGLONG)offset + CDFS_SECTOR_SIZE > (ULONGLONG)Info->FileBufferOffset + CDFS_FILE_BUFFER_SIZE)
    CdfsFillWindow(Info, node, offset);
  memcpy(Buffer, Info->FileBuffer + (offset - Info->FileBufferOffset), CDFS_SECTOR_SIZE);
  return TRUE;
}

BOOLEAN CdfsReadSector(CdfsInfo* Info, ULONG Sector, PUCHAR Buffer) {
  const ULONG index = CdfsFindExtent(Info, Sector);
  if (index == CDFS_NONE) return FALSE;
  const CdfsExtent* extent = &Info->Extents[index];
  switch (extent->Kind) {
    case CDFS_EXTENT_MEMORY:
      memcpy(Buffer, (PUCHAR)extent->Data + (ULONG_PTR)(Sector - extent->StartLba) * CDFS_SECTOR_SIZE,
             CDFS_SECTOR_SIZE);
      // This also marks any open source file as stale: the next file sector closes it and opens
      // its own.
      Info->LastExtent = index;
      return TRUE;
    case CDFS_EXTENT_FILE:
      return CdfsReadFileSector(Info, index, Sector, Buffer);
    default:
      // Entering a callback run first announces it with a null buffer and the run's length in
      // bytes. LastExtent stays untouched, so file reads can resume afterwards without reopening.
      if (Info->LastCallbackExtent != index) {
        extent->Callback(extent->Data, nullptr, CDFS_OPEN_OFFSET, (ULONGLONG)extent->SectorCount * CDFS_SECTOR_SIZE);
        Info->LastCallbackExtent = index;
      }
      return extent->Callback(extent->Data, Buffer, (ULONGLONG)(Sector - extent->StartLba) * CDFS_SECTOR_SIZE,
                              CDFS_SECTOR_SIZE);
  }
}

NTSTATUS CdfsReadSectors(CdfsInfo* Info, ULONG FirstSector, ULONG Count, PVOID Buffer, PULONG SectorsRead) {
  if (SectorsRead != nullptr) *SectorsRead = 0;
  if (CdfsIsFreed(Info) || !Info->Built) return CDFS_STATUS_NOT_BUILT;
  if (FirstSector >= Info->TotalSectors) return CDFS_STATUS_END_OF_IMAGE;
  ULONG read = 0;
  PUCHAR out = (PUCHAR)Buffer;
  // The first sector that cannot be produced ends the loop, yet the call still succeeds;
  // SectorsRead alone shows the shortfall. The 64-bit sum stops a wrap to sector 0: from
  // 0xFFFFFFFE at most two sectors are read.
  while (read < Count && (ULONGLONG)FirstSector + read <= 0xFFFFFFFFull &&
         CdfsReadSector(Info, FirstSector + read, out + (ULONG_PTR)read * CDFS_SECTOR_SIZE))
    read++;
  if (SectorsRead != nullptr) *SectorsRead = read;
  return CDFS_STATUS_SUCCESS;
}
