// Property sets: packed records in a ring that is only appended to and compacted, with an index of
// record offsets. Record bytes are read with memcpy: records start at any byte offset.
#include "native/archive/tqfs_props.h"

#include <cstring>

#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Keeps named values as packed records, each holding its size, type, zero-terminated name and
// value. The records lie from offset 0 of one ring, and a second ring lists where each begins.
// Adding first deletes a record of the same name and then appends; deleting closes the gap and
// rebuilds the list from the record sizes. Lookups return pointers into the record ring, which
// hold only until the set is next changed.
ULONG ReadU32(const UCHAR* at) {
  ULONG value;
  memcpy(&value, at, sizeof(value));
  return value;
}

const UCHAR* Records(PTQFS_PROPERTY_SET set) { return set->Records.pData; }
ULONG RecordsSize(PTQFS_PROPERTY_SET set) { return set->Records.ulUsed; }

// The index must be below ulCount; it is not checked here.
ULONG OffsetAt(PTQFS_PROPERTY_SET set, ULONG index) {
  return ReadU32(set->Offsets.pData + (SIZE_T)index * sizeof(ULONG));
}

// Bytes of the name of the record at rec (of size bytes), up to its terminator; false when the
// terminator does not lie inside the record.
bool RecordNameBytes(const UCHAR* rec, ULONG size, PULONG nameBytes) {
  // Steps through whole characters and compares in 64 bits, so that a size near the 32-bit limit
  // cannot wrap the sum. For the name "0" the terminator is found at byte 10, which gives 2 name
  // bytes.
  for (ULONG at = TQFS_PROPERTY_HEAD_SIZE; (ULONGLONG)at + 2 <= size; at += 2) {
    if (rec[at] == 0 && rec[at + 1] == 0) {
      *nameBytes = at - TQFS_PROPERTY_HEAD_SIZE;
      return true;
    }
  }
  return false;
}

// Index of the record named name, or count when there is none.
ULONG FindIndex(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name) {
  const ULONG nameBytes = name->Length;
  // A linear search, so its cost grows with the number of properties.
  for (ULONG i = 0; i < set->ulCount; i++) {
    const UCHAR* rec = Records(set) + OffsetAt(set, i);
    const ULONG size = ReadU32(rec);
    // The name and its terminator must both lie inside the record to match.
    if ((ULONGLONG)size < TQFS_PROPERTY_FIXED_SIZE + (ULONGLONG)nameBytes) continue;
    const UCHAR* recName = rec + TQFS_PROPERTY_HEAD_SIZE;
    // Testing for the terminator keeps "ab" from matching a record named "abc".
    if (memcmp(recName, name->Buffer, nameBytes) == 0 && recName[nameBytes] == 0 &&
        recName[nameBytes + 1] == 0)
      return i;
  }
  return set->ulCount;
}

TQFS_STATUS AppendU32(PTQFS_RING ring, ULONG value) {
  return TQFSRingAppend(ring, &value, sizeof(value));
}

}  // namespace

PTQFS_PROPERTY_SET TQFSPropCreate(void) {
  PTQFS_PROPERTY_SET set =
      (PTQFS_PROPERTY_SET)EnvMemAlloc(TQFS_HEAP, 0x20, sizeof(TQFS_PROPERTY_SET));
  if (set == nullptr) TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
  return set;
}

// Replaces or appends one property. The value must not point into the same set, because deleting
// the old record moves the bytes behind it. For a string, valueLength includes the terminator,
// although the terminator itself is not read from the caller.
TQFS_STATUS TQFSPropAdd(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name, const VOID* value,
                        ULONG valueLength, ULONG type) {
  if (set == nullptr || name == nullptr || name->Buffer == nullptr) return TQFS_STATUS_NO_PARAMETER;
  const ULONG kind = type & TQFS_PROP_KIND_MASK;
  if (kind != TQFS_PROP_STRING && kind != TQFS_PROP_BINARY) return TQFS_STATUS_BAD_PROPERTY_TYPE;
  // A string's length counts its terminator: anything shorter has no room for it.
  if (kind == TQFS_PROP_STRING && valueLength < 2) return TQFS_STATUS_NO_PARAMETER;
  // A 72-byte value named "0" makes a record of 10 + 2 + 72 = 84 bytes.
  const ULONGLONG recordSize = TQFS_PROPERTY_FIXED_SIZE + (ULONGLONG)name->Length + valueLength;
  if (recordSize > 0xFFFFFFFFull) return TQFS_STATUS_NO_MEMORY;

  // Finding no record of that name is the normal case, so the result is not looked at. The call
  // does change the last status, which the two wrappers below set anew.
  TQFSPropDelete(set, name);

  static const UCHAR kZeros[2] = {0, 0};
  // The terminator of a string is written from kZeros below, so a counted string without one can
  // be stored as well.
  const ULONG textBytes = kind == TQFS_PROP_STRING ? valueLength - 2 : valueLength;
  TQFS_STATUS status = TQFSRingReserve(&set->Records, (ULONG)recordSize);
  // The offset is noted before any byte of the record is appended, while the used size still
  // equals the record's start.
  if (TQFS_SUCCESS(status)) status = AppendU32(&set->Offsets, RecordsSize(set));
  if (TQFS_SUCCESS(status)) status = AppendU32(&set->Records, (ULONG)recordSize);
  if (TQFS_SUCCESS(status)) status = AppendU32(&set->Records, type);
  if (TQFS_SUCCESS(status)) status = TQFSRingAppend(&set->Records, name->Buffer, name->Length);
  if (TQFS_SUCCESS(status)) status = TQFSRingAppend(&set->Records, kZeros, 2);
  if (TQFS_SUCCESS(status)) status = TQFSRingAppend(&set->Records, value, textBytes);
  if (TQFS_SUCCESS(status) && kind == TQFS_PROP_STRING)
    status = TQFSRingAppend(&set->Records, kZeros, 2);
  if (TQFS_FAILED(status)) {
    // A partly written record cannot stay in the run, so the whole set is emptied, including the
    // properties it held before.
    TQFSPropClear(set);
    return status;
  }
  set->ulCount++;
  return TQFS_STATUS_OK;
}

TQFS_STATUS TQFSPropAddBinary(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name, const VOID* data,
                              ULONG length, BOOLEAN engine) {
  const ULONG type = engine ? (TQFS_PROP_ENGINE | TQFS_PROP_BINARY) : TQFS_PROP_BINARY;
  return TQFSSetLastStatus(TQFSPropAdd(set, name, data, length, type));
}

TQFS_STATUS TQFSPropAddString(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name,
                              PCUNICODE_STRING value, BOOLEAN engine) {
  if (value == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  const ULONG type = engine ? (TQFS_PROP_ENGINE | TQFS_PROP_STRING) : TQFS_PROP_STRING;
  // The 2 added bytes stand for the terminator: an empty string is passed with length 2 and stored
  // with no text.
  return TQFSSetLastStatus(TQFSPropAdd(set, name, value->Buffer, (ULONG)value->Length + 2, type));
}

// Each output may be null. Those given are zeroed first, so they are defined on failure too. The
// length returned for a string includes its terminator.
TQFS_STATUS TQFSPropFind(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name, PULONG type,
                         PULONG index, PVOID* value, PULONG valueLength) {
  if (type != nullptr) *type = 0;
  if (index != nullptr) *index = 0;
  if (value != nullptr) *value = nullptr;
  if (valueLength != nullptr) *valueLength = 0;
  if (set == nullptr || name == nullptr || name->Buffer == nullptr)
    return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  const ULONG i = FindIndex(set, name);
  if (i == set->ulCount) return TQFSSetLastStatus(TQFS_STATUS_PROPERTY_NOT_FOUND);
  UCHAR* rec = set->Records.pData + OffsetAt(set, i);
  const ULONG size = ReadU32(rec);
  if (type != nullptr) *type = ReadU32(rec + 4);
  if (index != nullptr) *index = i;
  if (value != nullptr) *value = rec + TQFS_PROPERTY_FIXED_SIZE + name->Length;
  // What remains of the record after its fixed bytes and name: 84 - 10 - 2 = 72 for the object
  // information.
  if (valueLength != nullptr) *valueLength = size - TQFS_PROPERTY_FIXED_SIZE - name->Length;
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}

// Here the name is not known beforehand, so its length is found by scanning for the terminator;
// the value begins right behind it.
TQFS_STATUS TQFSPropGet(PTQFS_PROPERTY_SET set, ULONG index, PULONG type, PCWSTR* name,
                        PVOID* value, PULONG valueLength) {
  if (type != nullptr) *type = 0;
  if (name != nullptr) *name = nullptr;
  if (value != nullptr) *value = nullptr;
  if (valueLength != nullptr) *valueLength = 0;
  if (set == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  if (index >= set->ulCount) return TQFSSetLastStatus(TQFS_STATUS_PROPERTY_INDEX);
  UCHAR* rec = set->Records.pData + OffsetAt(set, index);
  const ULONG size = ReadU32(rec);
  ULONG nameBytes = 0;
  // Every indexed record passed the rebuild's or the add's checks, so its name is terminated.
  if (!RecordNameBytes(rec, size, &nameBytes)) return TQFSSetLastStatus(TQFS_STATUS_PROPERTY_CORRUPT);
  if (type != nullptr) *type = ReadU32(rec + 4);
  if (name != nullptr) *name = (PCWSTR)(VOID*)(rec + TQFS_PROPERTY_HEAD_SIZE);
  if (value != nullptr) *value = rec + TQFS_PROPERTY_FIXED_SIZE + nameBytes;
  if (valueLength != nullptr) *valueLength = size - TQFS_PROPERTY_FIXED_SIZE - nameBytes;
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}

ULONG TQFSPropGetCount(PTQFS_PROPERTY_SET set) { return set == nullptr ? 0 : set->ulCount; }

// Steps over n records by their sizes, then over the name. Nothing limits the reads, so the caller
// must know that the run holds that record whole, as MFSObjectInfo checks before calling.
PVOID TQFSPropRecordValue(const VOID* run, ULONG n) {
  const UCHAR* rec = (const UCHAR*)run;
  for (ULONG i = 0; i < n; i++) rec += ReadU32(rec);
  const UCHAR* name = rec + TQFS_PROPERTY_HEAD_SIZE;
  while (name[0] != 0 || name[1] != 0) name += 2;
  return (PVOID)(name + 2);
}

TQFS_STATUS TQFSPropDelete(PTQFS_PROPERTY_SET set, PCUNICODE_STRING name) {
  if (set == nullptr || name == nullptr || name->Buffer == nullptr)
    return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  const ULONG i = FindIndex(set, name);
  if (i == set->ulCount) return TQFSSetLastStatus(TQFS_STATUS_PROPERTY_NOT_FOUND);
  return TQFSPropDeleteAt(set, i);
}

TQFS_STATUS TQFSPropDeleteAt(PTQFS_PROPERTY_SET set, ULONG index) {
  if (set == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  if (index >= set->ulCount) return TQFSSetLastStatus(TQFS_STATUS_PROPERTY_INDEX);
  const ULONG offset = OffsetAt(set, index);
  ULONG byteSize = RecordsSize(set);
  // The last record has nothing behind it, so the run is simply cut at its start.
  if (index + 1 == set->ulCount) {
    byteSize = offset;
  } else {
    const ULONG size = ReadU32(set->Records.pData + offset);
    // With records of 84, 20 and 30 bytes, deleting the second moves 134 - 84 - 20 = 30 bytes down
    // to offset 84 and leaves 114 in use. The areas may overlap, hence memmove.
    memmove(set->Records.pData + offset, set->Records.pData + offset + size,
            byteSize - offset - size);
    byteSize -= size;
  }
  // The ring's positions are set by hand to match the shortened run, which still begins at offset
  // 0.
  set->Records.ulReadPos = 0;
  set->Records.ulWritePos = byteSize;
  set->Records.ulUsed = byteSize;
  // The records behind the deleted one have moved, so their old offsets no longer hold.
  return TQFSSetLastStatus(TQFSPropRebuildIndex(set));
}

// Walks the run by the size at the head of each record and notes each start. If damage is found,
// the records before it stay indexed and counted while the status reports the corruption.
TQFS_STATUS TQFSPropRebuildIndex(PTQFS_PROPERTY_SET set) {
  if (set == nullptr) return TQFS_STATUS_NO_PARAMETER;
  TQFSRingFree(&set->Offsets);
  set->ulCount = 0;
  const ULONG byteSize = RecordsSize(set);
  // The run is read from offset 0 of the buffer; a set whose bytes do not start there is damaged.
  if (byteSize != 0 && set->Records.ulReadPos != 0) return TQFS_STATUS_PROPERTY_CORRUPT;
  ULONG p = 0;
  while (p < byteSize) {
    if (byteSize - p < sizeof(ULONG)) break;
    const UCHAR* rec = Records(set) + p;
    const ULONG size = ReadU32(rec);
    // A size that reaches beyond the run ends the walk early; p then differs from byteSize, and
    // the set is reported as corrupt.
    if (size > byteSize - p) break;
    // The record must hold its head and a terminated name: this also rules out a size of 0.
    ULONG nameBytes = 0;
    if (!RecordNameBytes(rec, size, &nameBytes)) return TQFS_STATUS_PROPERTY_CORRUPT;
    const TQFS_STATUS status = AppendU32(&set->Offsets, p);
    if (TQFS_FAILED(status)) return status;
    set->ulCount++;
    p += size;
  }
  return p == byteSize ? TQFS_STATUS_OK : TQFS_STATUS_PROPERTY_CORRUPT;
}

// Merges rather than replaces: properties of the destination with other names stay, and those with
// the same name are overwritten. A null source counts as empty and gives OK.
TQFS_STATUS TQFSPropCopy(PTQFS_PROPERTY_SET destination, PTQFS_PROPERTY_SET source) {
  if (destination == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  // A set copied onto itself would read names from bytes that each add moves.
  if (destination == source) return TQFSSetLastStatus(TQFS_STATUS_OK);
  const ULONG count = TQFSPropGetCount(source);
  for (ULONG i = 0; i < count; i++) {
    ULONG type = 0, valueLength = 0;
    PCWSTR recName = nullptr;
    PVOID value = nullptr;
    if (TQFS_FAILED(TQFSPropGet(source, i, &type, &recName, &value, &valueLength))) continue;
    const UCHAR* rec = Records(source) + OffsetAt(source, i);
    // The name length is what is left without the fixed bytes and the value: 84 - 10 - 72 = 2.
    const ULONG nameBytes = ReadU32(rec) - TQFS_PROPERTY_FIXED_SIZE - valueLength;
    // Keeps the length and the length with its terminator within 16 bits.
    if (nameBytes > 0xFFFCu) continue;
    UNICODE_STRING name;
    name.Length = (USHORT)nameBytes;
    name.MaximumLength = (USHORT)(nameBytes + 2);
    name.Buffer = (PWSTR)recName;
    TQFSPropAdd(destination, &name, value, valueLength, type);
  }
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}

// Frees the contents but not the structure, so it also suits sets embedded in another structure,
// as in a table entry, and the set can be filled again.
TQFS_STATUS TQFSPropClear(PTQFS_PROPERTY_SET set) {
  if (set == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  TQFSRingFree(&set->Records);
  TQFSRingFree(&set->Offsets);
  set->ulCount = 0;
  return TQFSSetLastStatus(TQFS_STATUS_OK);
}

// Meant for sets from TQFSPropCreate, since the structure itself is freed. A null set fails in
// TQFSPropClear and nothing is freed.
TQFS_STATUS TQFSPropDestroy(PTQFS_PROPERTY_SET set) {
  const TQFS_STATUS status = TQFSPropClear(set);
  if (TQFS_SUCCESS(status)) EnvMemFree(TQFS_HEAP, set);
  return status;
}
