// Release of a restore handle's mapping pairs.
#include <cstring>

#include "native/archive/tqfs_handle.h"
#include "native/env/env.h"

VOID TQFSFreeMappings(PTQFS_MAPPING_TABLE table) {
  if (table == nullptr) return;
  for (ULONG i = 0; i < table->ulCount; i++) {
    if (table->pFrom != nullptr) EnvStringFree(&table->pFrom[i]);
    if (table->pTo != nullptr) EnvStringFree(&table->pTo[i]);
  }
  if (table->pFrom != nullptr) EnvMemFree(TQFS_HEAP, table->pFrom);
  if (table->pTo != nullptr) EnvMemFree(TQFS_HEAP, table->pTo);
  if (table->pCreated != nullptr) EnvMemFree(TQFS_HEAP, table->pCreated);
  memset(table, 0, sizeof(*table));
}
