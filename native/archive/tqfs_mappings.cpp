// The restore mapping table: adding and releasing pairs, mapping object names to target paths and
// creating the targets' folders.
#include "native/archive/tqfs_mappings.h"

#include <cstring>

#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"
#include "platform/nt/ntstatus.h"

namespace {

// The target path buffer, kept for the whole run and grown as needed.
PWSTR g_target = nullptr;
ULONG g_targetBytes = 0;

// Grows an array of count elements of size bytes by one element, zero-filled.
bool GrowByOne(PVOID* array, ULONG count, ULONG size) {
  const ULONG newBytes = (count + 1) * size;
  PVOID grown = nullptr;
  if (*array == nullptr) {
    grown = EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, newBytes);
  } else if (EnvMemRealloc(TQFS_HEAP, *array, count * size, &grown, newBytes, ENV_MEM_ZERO) == 0) {
    grown = nullptr;
  }
  if (grown == nullptr) return false;
  *array = grown;
  return true;
}

// from covers name: the whole name, or a prefix followed by a backslash, or a prefix that ends
// with one; C: covers C: and C:\Data, never C:X.
bool Covers(const UNICODE_STRING& from, PCUNICODE_STRING name) {
  if (from.Length == 0 || from.Length > name->Length || memcmp(from.Buffer, name->Buffer, from.Length) != 0)
    return false;
  return from.Length == name->Length || EndsWithBackslash(from) || name->Buffer[from.Length / 2] == u'\\';
}

}  // namespace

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

TQFS_STATUS TQFSAddMapping(PTQFS_HANDLE handle, PCUNICODE_STRING from, PCUNICODE_STRING to) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  if (handle->ulMode != TQFS_MODE_RESTORE) return TQFSSetLastStatus(TQFS_STATUS_INVALID_OPERATION);
  if (from == nullptr || from->Buffer == nullptr || to == nullptr || to->Buffer == nullptr)
    return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  PTQFS_MAPPING_TABLE table = &handle->MappingTable;
  const ULONG count = table->ulCount;
  TQFS_STATUS status = TQFS_STATUS_NO_MEMORY;
  // Each array keeps its elements zeroed beyond count, so a release after a partial step frees
  // exactly what was copied.
  if (GrowByOne((PVOID*)&table->pFrom, count, sizeof(UNICODE_STRING)) &&
      GrowByOne((PVOID*)&table->pTo, count, sizeof(UNICODE_STRING)) &&
      GrowByOne((PVOID*)&table->pCreated, count, sizeof(UCHAR))) {
    NTSTATUS copy = EnvStringDuplicate(&table->pFrom[count], from);
    if (NT_SUCCESS(copy)) {
      copy = EnvStringDuplicate(&table->pTo[count], to);
      if (!NT_SUCCESS(copy)) EnvStringFree(&table->pFrom[count]);
    }
    status = NT_SUCCESS(copy) ? TQFS_STATUS_OK : copy == (NTSTATUS)0xC000009Au ? TQFS_STATUS_NO_MEMORY : (TQFS_STATUS)copy;
  }
  if (TQFS_FAILED(status)) {
    TQFSFreeMappings(table);
    return TQFSSetLastStatus(status);
  }
  table->pCreated[count] = 0;
  table->ulCount = count + 1;
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}

PCWSTR TQFSMappedPath(PTQFS_MAPPING_TABLE table, PCUNICODE_STRING name, PLONG pairIndex) {
  if (pairIndex != nullptr) *pairIndex = -1;
  if (name == nullptr || name->Buffer == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
    return nullptr;
  }
  ULONG pair = 0;
  while (table != nullptr && pair < table->ulCount && !Covers(table->pFrom[pair], name)) pair++;
  if (table == nullptr || pair == table->ulCount) return TQFSNtPath(name);

  const UNICODE_STRING& from = table->pFrom[pair];
  const UNICODE_STRING& to = table->pTo[pair];
  const ULONG rest = (ULONG)name->Length - from.Length;
  const ULONG length = (ULONG)to.Length + rest;
  // Room for the NT prefix and the terminator in a counted string.
  if (length + 10 > 0xFFFFu) {
    TQFSSetLastStatus(TQFS_STATUS_MFS_CORRUPT);
    return nullptr;
  }
  // The target must lie under the pair's target prefix: "D:\Restore" with the rest "Data" would
  // name D:\RestoreData.
  const WCHAR* tail = name->Buffer + from.Length / 2;
  if (rest != 0 && to.Length != 0 && !EndsWithBackslash(to) && tail[0] != u'\\') {
    TQFSSetLastStatus(TQFS_STATUS_MFS_CORRUPT);
    return nullptr;
  }
  if (length + 2 > g_targetBytes) {
    PVOID grown = nullptr;
    if (g_target == nullptr) {
      grown = EnvMemAlloc(TQFS_HEAP, 0, length + 2);
    } else if (EnvMemRealloc(TQFS_HEAP, g_target, g_targetBytes, &grown, length + 2, 0) == 0) {
      grown = nullptr;
    }
    if (grown == nullptr) {
      TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
      return nullptr;
    }
    g_target = (PWSTR)grown;
    g_targetBytes = length + 2;
  }
  memcpy(g_target, to.Buffer, to.Length);
  memcpy(g_target + to.Length / 2, tail, rest);
  g_target[length / 2] = 0;
  if (pairIndex != nullptr) *pairIndex = (LONG)pair;
  UNICODE_STRING target;
  target.Buffer = g_target;
  target.Length = (USHORT)length;
  target.MaximumLength = (USHORT)(length + 2);
  return TQFSNtPath(&target);
}

TQFS_STATUS TQFSCreateMappingDirs(PTQFS_MAPPING_TABLE table, LONG pairIndex) {
  if (pairIndex < 0) return TQFSSetLastStatus(TQFS_STATUS_OK);
  if (table == nullptr || (ULONG)pairIndex >= table->ulCount) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  if (table->pCreated[pairIndex]) return TQFSSetLastStatus(TQFS_STATUS_OK);
  UNICODE_STRING& to = table->pTo[pairIndex];
  const ULONG units = to.Length / 2;
  const bool prefixed = units >= 4 && to.Buffer[0] == u'\\' && to.Buffer[1] == u'?' && to.Buffer[2] == u'?' &&
                        to.Buffer[3] == u'\\';
  const ULONG start = prefixed ? 4 : 0;
  for (ULONG i = start + 1; i < units; i++) {
    if (to.Buffer[i] != u'\\' || to.Buffer[i - 1] == u':') continue;
    // The owned copy is cut here for a moment: its terminator makes the level a path of its own.
    const WCHAR saved = to.Buffer[i];
    to.Buffer[i] = 0;
    UNICODE_STRING level;
    level.Buffer = to.Buffer;
    level.Length = (USHORT)(i * 2);
    level.MaximumLength = (USHORT)(i * 2 + 2);
    PCWSTR path = TQFSNtPath(&level);
    NTSTATUS status = path == nullptr ? (NTSTATUS)TQFSGetLastStatus() : 0;
    if (path != nullptr && !EnvFileExistsW(path)) {
      status = EnvDirCreateW(path);
      if (status == STATUS_OBJECT_NAME_COLLISION) status = 0;
    }
    to.Buffer[i] = saved;
    if (!NT_SUCCESS(status)) return TQFSSetLastStatus((TQFS_STATUS)status);
  }
  table->pCreated[pairIndex] = 1;
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}
