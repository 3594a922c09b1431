// The generator's record: set-up, label, boot image and release.
#include "native/cdfs/cdfs_gen.h"

#include <cstring>

#include "native/cdfs/cdfs_internal.h"
#include "native/env/env.h"

// Callers test this before touching any pointer, since after CdfsFree the pointers are 0xCC bytes
// too and would pass a null check.
bool CdfsIsFreed(const CdfsInfo* Info) { return Info->Built == 0xCC && Info->HasBootImage == 0xCC; }

VOID CdfsInit(CdfsInfo* Info) {
  memset(Info, 0, sizeof(*Info));
  Info->OpenFile = nullptr;
  Info->FileBufferOffset = CDFS_NONE;
  Info->LastExtent = CDFS_NONE;
  Info->LastCallbackExtent = CDFS_NONE;
  Info->FileBuffer = (PUCHAR)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_FILE_BUFFER_SIZE);

  // Without a node table the record holds no root: additions find no slot
  // and the build refuses, so it never reports itself built.
  Info->Nodes = (CdfsNode*)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_INITIAL_NODES * sizeof(CdfsNode));
  if (Info->Nodes == nullptr) return;
  Info->NodeCapacity = CDFS_INITIAL_NODES;
  // Slot 0 stays reserved, so index 0 can mean "none" in the level lists; the root takes slot 1.
  Info->NodeCount = 2;
  CdfsNode* root = &Info->Nodes[CDFS_ROOT];
  root->IsDirectory = TRUE;
  strcpy(root->Name, "\\");
  strcpy(root->SourcePath, "\\");
  // Being its own parent lets the root's ".." record and path table entry be made without a
  // special case.
  root->Parent = CDFS_ROOT;
  Info->DirectoryCount = 1;
}

VOID CdfsSetVolumeLabel(CdfsInfo* Info, PCSTR Label) {
  if (CdfsIsFreed(Info)) return;
  memset(Info->VolumeLabel, 0, sizeof(Info->VolumeLabel));
  // At most 32 characters are copied, so the zero byte left by memset ends the label; a null label
  // clears it.
  if (Label != nullptr) strncpy(Info->VolumeLabel, Label, sizeof(Info->VolumeLabel) - 1);
}

// The boot catalog gives the image's length in 512-byte units in 16 bits.
static const ULONG kMaxBootSectors = 0xFFFFu / 4u;

NTSTATUS CdfsSetBootImage(CdfsInfo* Info, PCVOID Image, ULONG SectorCount) {
  if (CdfsIsFreed(Info)) return CDFS_STATUS_NOT_BUILT;
  // 16383 sectors give 65532 units and pass; 16384 would give 65536, one more than 16 bits hold.
  if (SectorCount > kMaxBootSectors) return CDFS_STATUS_TOO_LARGE;
  if (Image == nullptr && SectorCount != 0) return CDFS_STATUS_NO_DATA;

  if (Info->HasBootImage) {
    CDFS_ASSERT(Info->BootCode);
    if (Info->BootCode != nullptr) EnvMemFree(CDFS_HEAP, Info->BootCode);
  }
  // Cleared before the copy is made, so a failed allocation leaves no boot image rather than a
  // dangling pointer. The built layout points into the old copy, hence Built goes too.
  Info->BootCode = nullptr;
  Info->BootSectors = 0;
  Info->HasBootImage = FALSE;
  Info->Built = FALSE;

  const ULONGLONG bytes = (ULONGLONG)SectorCount * CDFS_SECTOR_SIZE;
  PUCHAR copy = bytes != 0 && bytes <= ENV_MEM_MAX_SIZE ? (PUCHAR)EnvMemAlloc(CDFS_HEAP, 0, (ULONG)bytes) : nullptr;
  if (copy == nullptr) return CDFS_STATUS_NO_MEMORY;
  memcpy(copy, Image, (size_t)bytes);
  Info->BootCode = copy;
  Info->BootSectors = SectorCount;
  Info->HasBootImage = TRUE;
  return CDFS_STATUS_SUCCESS;
}

VOID CdfsFree(CdfsInfo* Info) {
  if (CdfsIsFreed(Info)) return;
  // Must precede CdfsFreeTree, because it walks the node table to free the directory areas.
  CdfsDropLayout(Info);
  CdfsFreeTree(Info);
  if (Info->FileBuffer != nullptr) EnvMemFree(CDFS_HEAP, Info->FileBuffer);
  if (Info->HasBootImage) CDFS_ASSERT(Info->BootCode);
  if (Info->BootCode != nullptr) EnvMemFree(CDFS_HEAP, Info->BootCode);
  memset(Info, 0xCC, sizeof(*Info));
}
