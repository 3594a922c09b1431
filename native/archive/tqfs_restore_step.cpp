// The steps of a restore handle before and after the data phase: header, header properties, object
// table and end record, each checked against what a volume of this archive must hold.
#include "native/archive/tqfs_restore_step.h"

#include <cstring>

#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_restore_names.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

TQFS_STATUS InvalidState(PTQFS_HANDLE h, const CHAR* number) {
  EnvPrintf("\n\rTQFS entered into invalid state (%s)!!!! ulState=0x%x\n\r", number, h->ulState);
  return TQFS_STATUS_INVALID_STATE;
}

// The next phase, not started.
VOID EnterPhase(PTQFS_HANDLE h, ULONG phase) {
  // Only the phase and DONE change; the other state flags carry over into the new phase.
  h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_MASK);
  h->ulState |= TQFS_FLAG_NOT_STARTED | phase;
}

// Reads n payload bytes onto the back of ring, in pieces of the work buffer.
TQFS_STATUS ReadIntoRing(PTQFS_HANDLE h, PTQFS_RING ring, ULONG n) {
  // The whole size is reserved before the first read, so a lack of memory shows before payload is
  // consumed. With n zero the loop is skipped and the reservation's status is returned. After a
  // failure, pieces already appended stay in the ring.
  TQFS_STATUS status = TQFSRingReserve(ring, n);
  while (TQFS_SUCCESS(status) && n > 0) {
    const ULONG piece = n < h->WorkRing1.ulCapacity ? n : h->WorkRing1.ulCapacity;
    ULONG got = 0;
    status = TQFSReadBytes(h, h->WorkRing1.pData, piece, &got);
    // A read that succeeds but delivers less than asked counts as the end of the backup, so the
    // ring never gets a short piece.
    if (TQFS_SUCCESS(status) && got != piece) status = TQFS_STATUS_END_OF_BACKUP;
    if (TQFS_SUCCESS(status)) status = TQFSRingAppend(ring, h->WorkRing1.pData, got);
    n -= piece;
  }
  return status;
}

// Exactly size bytes of a header property into value.
TQFS_STATUS HeaderProperty(PTQFS_PROPERTY_SET set, const WCHAR* text, VOID* value, ULONG size, bool* present) {
  // The lengths are fixed for a name of one character: 2 bytes, and 4 with the terminator. A
  // longer text would need them computed.
  UNICODE_STRING name;
  name.Buffer = (PWSTR)text;
  name.Length = 2;
  name.MaximumLength = 4;
  PVOID data = nullptr;
  ULONG length = 0;
  const TQFS_STATUS status = TQFSPropFind(set, &name, nullptr, nullptr, &data, &length);
  *present = TQFS_SUCCESS(status);
  if (TQFS_FAILED(status)) return status;
  // present is already true here, which lets the caller tell a property of the wrong size from a
  // missing one.
  if (length != size) return TQFS_STATUS_NOT_BACKUP;
  memcpy(value, data, size);
  return TQFS_STATUS_OK;
}

// The full name of a table entry: the parent's name, a backslash unless it ends with one, the
// stored name; the stored name alone under the root.
TQFS_STATUS FullName(PMFS table, ULONG parent, const UCHAR* stored, ULONG storedBytes, PUNICODE_STRING out) {
  // On success the caller owns out->Buffer and must free it. Under "C:\" (6 bytes), "Data" (8
  // bytes) gives 14 bytes with no backslash added; under "C:\Data" (14 bytes), "x" gives 14 + 2 +
  // 2 = 18.
  const UNICODE_STRING* base = parent == 0 ? nullptr : &table->pEntries[parent].Name;
  const ULONG baseBytes = base == nullptr ? 0 : base->Length + (EndsWithBackslash(*base) ? 0u : 2u);
  const ULONG bytes = baseBytes + storedBytes;
  // The engine puts "\??\" in front and a terminator behind: that must still fit 16 bits.
  if (bytes + 10 > 0xFFFFu) return TQFS_STATUS_MFS_CORRUPT;
  PWSTR buffer = (PWSTR)EnvMemAlloc(TQFS_HEAP, 0, bytes + 2);
  if (buffer == nullptr) return TQFS_STATUS_NO_MEMORY;
  if (base != nullptr) {
    memcpy(buffer, base->Buffer, base->Length);
    if (baseBytes != base->Length) buffer[base->Length / 2] = u'\\';
  }
  memcpy((PUCHAR)buffer + baseBytes, stored, storedBytes);
  buffer[bytes / 2] = 0;
  out->Buffer = buffer;
  // The limit checked above keeps both lengths within 16 bits, so these casts lose nothing.
  out->Length = (USHORT)bytes;
  out->MaximumLength = (USHORT)(bytes + 2);
  return TQFS_STATUS_OK;
}

bool SameName(const UNICODE_STRING& a, const UNICODE_STRING& b) {
  return a.Length == b.Length && memcmp(a.Buffer, b.Buffer, a.Length) == 0;
}

// A following volume's copy of an entry's information must agree with the first volume's.
bool SameInfo(const TQFS_OBJECT_INFO* known, const TQFS_OBJECT_INFO* read) {
  // Two entries without information agree; information on one side only is a mismatch.
  if (known == nullptr || read == nullptr) return known == read;
  if (memcmp(known, read, offsetof(TQFS_OBJECT_INFO, ulFirstVolume)) != 0) return false;
  const ULONG* a = &known->ulFirstVolume;
  const ULONG* b = &read->ulFirstVolume;
  // Compares four consecutive ULONGs starting at ulFirstVolume, so they must stay adjacent in the
  // structure. Zero on either side matches anything: 0 against 3 agrees, 2 against 3 does not.
  for (int i = 0; i < 4; i++)
    if (a[i] != 0 && b[i] != 0 && a[i] != b[i]) return false;
  return true;
}

// The table's end: the caller's handle prepares the table it read.
TQFS_STATUS EndTable(PTQFS_HANDLE h) {
  // Every volume carries the whole table: a following one with fewer entries is another archive.
  if (h->pPrevVolume != nullptr && h->ulFileInd != h->pMfs->ulCount) return TQFS_STATUS_OTHER_BACKUP;
  h->pMfs->bFinal = 1;
  h->ulState |= TQFS_FLAG_DONE;
  return MFSPrepare(h);
}

// One entry of the object-table record.
TQFS_STATUS ReadEntry(PTQFS_HANDLE h) {
  PMFS table = h->pMfs;
  ULONG parent = 0;
  USHORT storedBytes = 0;
  TQFS_STATUS status = TQFSReadBytes(h, &parent, sizeof(parent), nullptr);
  if (TQFS_SUCCESS(status)) status = TQFSReadBytes(h, &storedBytes, sizeof(storedBytes), nullptr);
  if (TQFS_FAILED(status)) return status;
  // A parent must already be in the table, so entries come parent first. The test also applies to
  // entry 0, so the table must hold its root before the first entry is read.
  if (parent >= table->ulCount || (storedBytes & 1u) != 0) return TQFS_STATUS_MFS_CORRUPT;
  // An index equal to ulCount means a new entry, which only the first volume may add; a lower
  // index is compared with the entry already there.
  if (h->ulFileInd > table->ulCount || (h->pPrevVolume != nullptr && h->ulFileInd == table->ulCount))
    return h->pPrevVolume != nullptr ? TQFS_STATUS_OTHER_BACKUP : TQFS_STATUS_MFS_CORRUPT;

  // The two extra bytes keep the allocation non-empty even for a stored name of zero length.
  PUCHAR stored = (PUCHAR)EnvMemAlloc(TQFS_HEAP, 0, storedBytes + 2u);
  if (stored == nullptr) return TQFS_STATUS_NO_MEMORY;
  status = TQFSReadBytes(h, stored, storedBytes, nullptr);
  UNICODE_STRING full{};
  // Entry 0 is always treated as lying under the root, so its name is the stored one alone,
  // whatever parent the record gives.
  if (TQFS_SUCCESS(status)) status = FullName(table, h->ulFileInd == 0 ? 0 : parent, stored, storedBytes, &full);
  EnvMemFree(TQFS_HEAP, stored);
  // The check covers the joined name, before it can enter the table.
  if (TQFS_SUCCESS(status)) status = TQFSCheckStoredName(h->ulFileInd, &full);
  if (TQFS_SUCCESS(status)) {
    if (h->ulFileInd == table->ulCount)
      status = MFSAddObject(table, &full, FALSE);
    else if (!SameName(table->pEntries[h->ulFileInd].Name, full))
      status = TQFS_STATUS_MFS_CORRUPT;
  }
  if (full.Buffer != nullptr) EnvMemFree(TQFS_HEAP, full.Buffer);
  if (TQFS_FAILED(status)) return status;

  // Taken after the name step, because a new entry exists only once MFSAddObject has succeeded.
  PMFS_ENTRY entry = &table->pEntries[h->ulFileInd];
  ULONG setBytes = 0;
  status = TQFSReadBytes(h, &setBytes, sizeof(setBytes), nullptr);
  if (TQFS_FAILED(status)) return status;
  if (setBytes > TQFS_MAX_PROPERTY_SET) return TQFS_STATUS_PROPERTY_CORRUPT;
  const bool chained = h->pPrevVolume != nullptr;
  TQFS_PROPERTY_SET scratch{};
  // A chained handle reads the set into scratch and only compares it; the entry keeps the
  // properties it has. Otherwise the entry's own set is emptied first, since ReadIntoRing appends.
  PTQFS_PROPERTY_SET set = chained ? &scratch : &entry->Properties;
  if (!chained) TQFSPropClear(set);
  status = ReadIntoRing(h, &set->Records, setBytes);
  // The index must be rebuilt before MFSObjectInfo looks into the set, as the bytes have come
  // straight from the volume.
  if (TQFS_SUCCESS(status)) status = TQFSPropRebuildIndex(set);
  if (TQFS_SUCCESS(status)) {
    if (chained) {
      MFS_ENTRY read{};
      // A shallow copy: both sets refer to the same buffers, which belong to scratch. Only scratch
      // is cleared below; clearing read as well would release them twice.
      read.Properties = scratch;
      if (!SameInfo(MFSObjectInfo(entry), MFSObjectInfo(&read))) status = TQFS_STATUS_OTHER_BACKUP;
    } else {
      const PTQFS_OBJECT_INFO info = MFSObjectInfo(entry);
      status = TQFSCheckObjectKind(&entry->Name, info != nullptr ? info->ulKind : 0);
    }
  }
  TQFSPropClear(&scratch);
  if (TQFS_FAILED(status)) return status;

  if (!chained) {
    entry->ulParent = parent;
    // The root is left out, or it would become its own child.
    if (h->ulFileInd != 0) {
      PMFS_ENTRY parentEntry = &table->pEntries[parent];
      // Taken before the append, so the position equals the child's index in the parent's list,
      // starting at 0.
      entry->ulPosition = MFSChildCount(parentEntry);
      const ULONG child = h->ulFileInd;
      status = TQFSRingAppend(&parentEntry->Children, &child, sizeof(child));
      if (TQFS_FAILED(status)) return status;
    }
    // The 10 bytes are the fixed fields read above: parent 4, name length 2, set size 4. A name of
    // 8 bytes with a set of 100 adds 118.
    table->ulSerializedSize += 10u + storedBytes + setBytes;
  }
  // Moves on only after everything for the entry succeeded.
  h->ulFileInd++;
  return TQFS_STATUS_OK;
}

}  // namespace

TQFS_STATUS TQFSRestoreStep(PTQFS_HANDLE h) {
  const ULONG phase = TQFSPhase(h->ulState);
  // The low bit has to be tested first, because header and properties share it: phase 1 is the
  // header, phase 3 the properties.
  if (phase & 1u) return (phase & 2u) ? TQFSRestorePropertiesStep(h) : TQFSRestoreHeaderStep(h);
  if (phase & TQFS_PHASE_MFS) return TQFSRestoreMfsStep(h);
  if (phase & TQFS_PHASE_DATA) return TQFSRestoreDataStep(h);
  return TQFSRestoreEndStep(h);
}

// Takes two calls: the first reads and checks the record and sets DONE, the second enters the
// properties phase.
TQFS_STATUS TQFSRestoreHeaderStep(PTQFS_HANDLE h) {
  if (h->ulState & TQFS_FLAG_DONE) {
    EnterPhase(h, TQFS_PHASE_PROPERTIES);
    return TQFS_STATUS_OK;
  }
  if ((h->ulState & TQFS_FLAG_NOT_STARTED) == 0) return InvalidState(h, "3");
  // Cleared before anything is read, so calling again after a failure reports invalid state
  // instead of reading a header from the middle of a record.
  h->ulState &= ~TQFS_FLAG_NOT_STARTED;
  TQFS_STATUS status = TQFSExpectRecord(h, TQFS_PHASE_HEADER);
  if (status == TQFS_STATUS_EXPECTED_MISMATCH) return TQFS_STATUS_HEADER_CORRUPT;
  if (TQFS_FAILED(status)) return status;
  if (h->ushlWriteSize < TQFS_HEADER_PAYLOAD_SIZE) return TQFS_STATUS_HEADER_CORRUPT;
  // Whatever the record holds beyond the fixed header is the description text; the size check
  // above keeps this from going below zero.
  const ULONG description = h->ushlWriteSize - TQFS_HEADER_PAYLOAD_SIZE;
  PTQFS_HANDLE caller = h->pPrevVolume;
  // A chained handle reads a header of its own; it shares nothing of the caller's yet.
  if (caller != nullptr) memset(&h->Header, 0, sizeof(h->Header));
  status = TQFSReadBytes(h, &h->Header, TQFS_HEADER_PAYLOAD_SIZE, nullptr);
  if (TQFS_FAILED(status)) return status;
  if (description != 0) {
    // A description already in the header is refused, not overwritten, which would lose its
    // buffer.
    if (h->Header.usDescription.Buffer != nullptr) return TQFS_STATUS_HEADER_CORRUPT;
    PWSTR text = (PWSTR)EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, description + 2);
    if (text == nullptr) return TQFS_STATUS_NO_MEMORY;
    // Attached before the read, so that a failed read leaves the buffer reachable through the
    // header. The zeroed extra two bytes are the terminator.
    h->Header.usDescription.Buffer = text;
    h->Header.usDescription.Length = (USHORT)description;
    h->Header.usDescription.MaximumLength = (USHORT)(description + 2);
    status = TQFSReadBytes(h, text, description, nullptr);
    if (TQFS_FAILED(status)) return status;
  }
  if (caller != nullptr) {
    const UNICODE_STRING& mine = h->Header.usDescription;
    const UNICODE_STRING& theirs = caller->Header.usDescription;
    // Descriptions are compared by length and content, since each handle has its own buffer and
    // the pointers differ.
    if (memcmp(&h->Header, &caller->Header, offsetof(TQFS_HEADER, ulFileNum)) != 0 ||
        h->Header.ulFileNum != caller->Header.ulFileNum || mine.Length != theirs.Length ||
        (mine.Length != 0 && memcmp(mine.Buffer, theirs.Buffer, mine.Length) != 0))
      return TQFS_STATUS_OTHER_BACKUP;
  }
  h->ulState |= TQFS_FLAG_DONE;
  return TQFS_STATUS_OK;
}

TQFS_STATUS TQFSRestorePropertiesStep(PTQFS_HANDLE h) {
  if (h->ulState & TQFS_FLAG_DONE) {
    EnterPhase(h, TQFS_PHASE_MFS);
    return TQFS_STATUS_OK;
  }
  if ((h->ulState & TQFS_FLAG_NOT_STARTED) == 0) return InvalidState(h, "2");
  h->ulState &= ~TQFS_FLAG_NOT_STARTED;
  TQFS_STATUS status;
  // The set may be spread over several records, joined here until a record of another phase turns
  // up. A property can be cut anywhere between two of them, so the index is built only after the
  // loop.
  for (;;) {
    status = TQFSExpectRecord(h, TQFS_PHASE_PROPERTIES);
    if (status == TQFS_STATUS_EXPECTED_MISMATCH) break;
    if (TQFS_FAILED(status)) return status;
    if (h->Header.pProperties == nullptr) {
      h->Header.pProperties = TQFSPropCreate();
      if (h->Header.pProperties == nullptr) return TQFSGetLastStatus();
    }
    PTQFS_RING records = &h->Header.pProperties->Records;
    // The limit applies to the sum of all records, and the 64-bit addition keeps that sum from
    // wrapping.
    if ((ULONGLONG)records->ulUsed + h->ushlWriteSize > TQFS_MAX_PROPERTY_SET) return TQFS_STATUS_PROPERTY_CORRUPT;
    status = ReadIntoRing(h, records, h->ushlWriteSize);
    if (TQFS_FAILED(status)) return status;
  }
  // Without any property record an empty set is made, so the lookups below have one to search; the
  // missing block size then fails the step.
  if (h->Header.pProperties == nullptr) {
    h->Header.pProperties = TQFSPropCreate();
    if (h->Header.pProperties == nullptr) return TQFSGetLastStatus();
  }
  status = TQFSPropRebuildIndex(h->Header.pProperties);
  if (TQFS_FAILED(status)) return TQFS_STATUS_PROPERTY_CORRUPT;
  bool present = false;
  ULONG blockSize = 0;
  static const WCHAR kBlockName[] = u"0";
  static const WCHAR kMaxName[] = u"1";
  // The block size is required: a missing property fails here just like one of the wrong size.
  status = HeaderProperty(h->Header.pProperties, kBlockName, &blockSize, sizeof(blockSize), &present);
  if (TQFS_FAILED(status)) return status;
  LONGLONG maxSize = 0;
  status = HeaderProperty(h->Header.pProperties, kMaxName, &maxSize, sizeof(maxSize), &present);
  // The maximum size is optional: missing, it becomes 0, which skips the comparison with
  // llCurBkSize below; present with a wrong size, it is an error.
  if (present && TQFS_FAILED(status)) return status;
  if (!present) maxSize = 0;
  // The grid starts behind the header properties; the bytes read past them (the next record's
  // header, pushed back) already lie inside the first block.
  if (memcmp(h->Header.szMagic, "TQFS", 4) != 0 || blockSize <= 6 || blockSize <= h->UnReadSize)
    return TQFS_STATUS_NOT_BACKUP;
  if (maxSize < 0 || (maxSize != 0 && maxSize < h->llCurBkSize)) return TQFS_STATUS_NOT_BACKUP;
  if (h->pPrevVolume != nullptr && blockSize != h->pPrevVolume->ulBlockSize) return TQFS_STATUS_OTHER_BACKUP;
  h->ulBlockSize = blockSize;
  // With a block size of 4096 and 8 bytes pushed back, the position starts at 8. The check above
  // keeps it below the block size.
  h->ulBlockPos = h->UnReadSize;
  h->llMaxFileSize = maxSize;
  h->ulState |= TQFS_FLAG_DONE;
  return TQFS_STATUS_OK;
}

TQFS_STATUS TQFSRestoreMfsStep(PTQFS_HANDLE h) {
  const bool chained = h->pPrevVolume != nullptr;
  // The first call only sets up and reads no record; each later one handles a single entry or the
  // table's end.
  if (h->ulState & TQFS_FLAG_NOT_STARTED) {
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    h->ulFileInd = 0;
    if (h->pMfs == nullptr) {
      h->pMfs = MFSCreate();
      if (h->pMfs == nullptr) return TQFSGetLastStatus();
    }
    // A chained handle leaves these values alone, because it checks entries against a table and
    // does not build one.
    if (!chained) {
      h->Header.ulKinds = 0;
      h->pMfs->bFinal = 0;
      h->pMfs->ulSerializedSize = 0;
    }
    return TQFS_STATUS_OK;
  }
  if (h->ulState & TQFS_FLAG_DONE) {
    // A chained handle ends its part here: it merges and does not enter the data phase itself.
    if (chained) return TQFSMergeVolume(h);
    EnterPhase(h, TQFS_PHASE_DATA);
    return TQFS_STATUS_OK;
  }
  const TQFS_STATUS status = TQFSExpectRecordIfNeeded(h, TQFS_PHASE_MFS);
  // A record of another phase is the only mark of the table's end; EndTable then checks the entry
  // count for a chained handle.
  if (status == TQFS_STATUS_EXPECTED_MISMATCH) return EndTable(h);
  if (TQFS_FAILED(status)) return status;
  return ReadEntry(h);
}

TQFS_STATUS TQFSRestoreEndStep(PTQFS_HANDLE h) {
  // The call after the end record clears the phase and marks the handle finished.
  if (h->ulState & TQFS_FLAG_DONE) {
    h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_MASK);
    h->ulState |= TQFS_FLAG_FINISHED;
    return TQFS_STATUS_OK;
  }
  const TQFS_STATUS status = TQFSExpectRecord(h, TQFS_PHASE_END);
  // The end record has no payload, and any status other than OK, a mismatch included, is reported
  // as invalid state.
  if (status != TQFS_STATUS_OK || h->ushlWriteSize != 0) {
    EnvPrintf("\n\rTQFS entered into invalid state (5)!!!! retStatus=0x%x, ushlWriteSize=0x%x\n\r", status,
              h->ushlWriteSize);
    return TQFS_STATUS_INVALID_STATE;
  }
  h->ulState |= TQFS_FLAG_DONE;
  return TQFS_STATUS_OK;
}
