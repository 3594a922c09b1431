// Preparation and release of the archive header block.
#include "native/archive/tqfs_header.h"

#include <cstring>

#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

// Prepares and releases the header block that every handle carries. TQFSHeaderInit can run again
// on a prepared header: the magic decides whether creation time and version are still to be set,
// while modification time and numbers are always renewed.
TQFS_STATUS TQFSHeaderInit(PTQFS_HEADER header, ULONG diskNumber, ULONG volumeNumber) {
  if (header == nullptr) return TQFS_STATUS_NO_HEADER;
  if (header->pProperties == nullptr) {
    header->pProperties = TQFSPropCreate();
    if (header->pProperties == nullptr) return TQFSGetLastStatus();
  }
  LARGE_INTEGER now;
  now.QuadPart = 0;
  const NTSTATUS timeStatus = EnvQuerySystemTime(&now, TRUE);
  // Leaving before the magic is written keeps a new header unmarked, so TQFSFree would ignore its
  // handle.
  if (TQFS_FAILED((TQFS_STATUS)timeStatus)) return (TQFS_STATUS)timeStatus;

  static const CHAR kNoMagic[4] = {0, 0, 0, 0};
  if (memcmp(header->szMagic, kNoMagic, sizeof(kNoMagic)) == 0) {
    memcpy(header->szMagic, "TQFS", 4);
    header->llCreationTime = now.QuadPart;
    header->ulVersion = 1;
  }
  header->llModificationTime = now.QuadPart;
  header->ulDiskNum = diskNumber;
  header->ulFileNum = volumeNumber;
  return TQFS_STATUS_OK;
}

VOID TQFSHeaderFree(PTQFS_HEADER header) {
  if (header == nullptr) return;
  if (header->usDescription.Buffer != nullptr) EnvStringFree(&header->usDescription);
  if (header->pProperties != nullptr) TQFSPropDestroy(header->pProperties);
  // Clears the freed pointers too, so a second call releases nothing.
  memset(header, 0, sizeof(*header));
}
