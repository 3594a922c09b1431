// The steps of a backup handle, one per turn of the step loop, in the order the archive is written.
#include "native/archive/tqfs_backup_steps.h"

#include <cstring>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Writes a backup archive as a state machine: a step does a small piece of work, records in
// ulState how far it got and returns to the loop that calls it. DONE marks a phase whose work is
// over, and the next turn then swaps the phase bits and sets NOT_STARTED for the phase that
// follows. Header, properties, object table, object data and end record come in that order. The
// data step moves source bytes through InRing, where each block is compressed in place before it
// is written. Its pending flags survive a full volume, so the same call made again resumes the cut
// record instead of starting the object over.
const NTSTATUS kEndOfFile = (NTSTATUS)0xC0000011u;

// Wraps a one-character literal without copying it: Length is 2 bytes and MaximumLength 4 with the
// terminator. Longer text would be cut to its first character, and the literal must outlive the
// result.
UNICODE_STRING PropertyName(const WCHAR* text) {
  UNICODE_STRING s;
  s.Buffer = (PWSTR)text;
  s.Length = 2;
  s.MaximumLength = 4;
  return s;
}

TQFS_STATUS InvalidState(PTQFS_HANDLE h, const CHAR* number) {
  EnvPrintf("\n\rTQFS entered into invalid state (%s)!!!! ulState=0x%x\n\r", number, h->ulState);
  return TQFS_STATUS_INVALID_STATE;
}

VOID Refresh(PTQFS_HANDLE h) { TQFSProgressUpdate(&h->Progress, 0, TRUE); }

// The cast to unsigned comes first so that the shift brings in zeros, not copies of the sign bit.
ULONG High(LONGLONG v) { return (ULONG)((ULONGLONG)v >> 32); }

// Writes the table entry index as the object-table record lays it out.
TQFS_STATUS WriteEntry(PTQFS_HANDLE h, ULONG index) {
  PMFS_ENTRY entry = &h->pMfs->pEntries[index];
  // Only the part of the name from offset on is stored. With Name.Length 40 and offset 24,
  // nameBytes is 16 and the last eight characters are written.
  const ULONG offset = MFSStoredNameOffset(h->pMfs, index);
  // Entry 0 gets parent 0, whatever its ulParent holds.
  const ULONG parent = index == 0 ? 0 : entry->ulParent;
  const USHORT nameBytes = (USHORT)(entry->Name.Length - offset);
  const ULONG setBytes = entry->Properties.Records.ulUsed;
  TQFS_STATUS status = TQFSWriteBytes(h, &parent, sizeof(parent), nullptr);
  if (TQFS_SUCCESS(status)) status = TQFSWriteBytes(h, &nameBytes, sizeof(nameBytes), nullptr);
  // An empty name or property set still has its length field written as 0; only the bytes behind
  // the field are left out.
  if (TQFS_SUCCESS(status) && nameBytes != 0)
    status = TQFSWriteBytes(h, (const UCHAR*)entry->Name.Buffer + offset, nameBytes, nullptr);
  if (TQFS_SUCCESS(status)) status = TQFSWriteBytes(h, &setBytes, sizeof(setBytes), nullptr);
  if (TQFS_SUCCESS(status) && setBytes != 0)
    status = TQFSWriteBytes(h, entry->Properties.Records.pData, setBytes, nullptr);
  return status;
}

// Reads the next piece of the current object's source into InRing; the count of bytes (or zeros) added.
TQFS_STATUS ReadSource(PTQFS_HANDLE h, PCWSTR path, ULONG request) {
  ULONG count = 0;
  NTSTATUS status = 0;
  bool direct = false;
  // After a failed file read the bit stays set until ObjectEnd, so later calls add nothing and
  // return OK. The data step then uses up what InRing holds and ends the object.
  if ((h->ulErrorBits & TQFS_ERROR_READ) == 0) {
    // An empty InRing takes the read at the start of its own buffer, a heap block like the work
    // ring's, where the block is then compressed in place: the source bytes are not copied over.
    PUCHAR into = h->WorkRing1.pData;
    if (h->InRing.ulUsed == 0) {
      ULONG room = 0;
      PUCHAR const tail = TQFSRingTail(&h->InRing, request, &room);
      if (tail != nullptr && room >= request) {
        into = tail;
        direct = true;
      }
    }
    // A file is read without an offset, so its handle keeps the position; a device is read at
    // llFilePos, which must therefore be exact.
    if (TQFSHandleOpen(h->hFile))
      status = EnvFileRead(h->hFile, into, request, &count);
    else
      status = EnvDeviceRead(h->hDevice, (ULONGLONG)h->llFilePos, into, request, &count, 0);
  }
  if (!NT_SUCCESS(status)) {
    h->ulErrorBits |= TQFS_ERROR_READ;
    count = 0;
    // End of file gives no warning here. If it came too early, ObjectEnd notices that llFilePos
    // falls short of ullSize.
    if (status != kEndOfFile) {
      TQFSClearProgressLine();
      EnvPrintf("WARNING: \"%s\": can't read data, Offset=0x%x %x, Length=0x%x (%s)\n\r", TQFSPrintablePath(path),
                High(h->llFilePos), (ULONG)h->llFilePos, request, TQFSStatusText((TQFS_STATUS)status));
      h->ulWarnings++;
      Refresh(h);
      if (!TQFSHandleOpen(h->hFile) && TQFSHandleOpen(h->hDevice)) {
        // A bad range of a device becomes zeros; reading goes on behind it.
        const TQFS_STATUS append = TQFSRingAppend(&h->InRing, nullptr, request);
        if (TQFS_FAILED(append)) return append;
        // The zeros count as source bytes, so the object keeps its full length and later data
        // stays at its right offset. Clearing the bit lets the next turn read again.
        h->llFilePos += request;
        h->ulErrorBits &= ~TQFS_ERROR_READ;
      }
      return TQFS_STATUS_OK;
    }
  }
  if (count > 0) {
    if (direct) {
      TQFSRingCommit(&h->InRing, count);
    } else {
      // WorkRing1 is used here as a plain buffer. Its bytes must be appended before
      // TQFSCompressBlock runs, because that call takes the same ring as scratch.
      const TQFS_STATUS append = TQFSRingAppend(&h->InRing, h->WorkRing1.pData, count);
      if (TQFS_FAILED(append)) return append;
    }
    // Counts bytes taken from the source, not bytes written to the archive, which may be fewer
    // after compression.
    h->llFilePos += count;
  }
  return TQFS_STATUS_OK;
}

// Closes the current object: reports a short source, writes the end record, closes the handle and
// moves to the next entry. It returns early when the record does not fit, with the handle and
// ulFileInd untouched, so that a later turn can repeat the write.
TQFS_STATUS ObjectEnd(PTQFS_HANDLE h, PMFS_ENTRY entry, PTQFS_OBJECT_INFO info, PCWSTR path) {
  // An end record that a volume switch cut is written again; what comes before it happens once.
  if ((h->ulState & TQFS_FLAG_OBJECT_END) == 0) {
    if ((ULONGLONG)h->llFilePos != info->ullSize) {
      TQFSClearProgressLine();
      EnvPrintf("WARNING: \"%s\": file truncated (not entire file is written)\n\r", TQFSPrintablePath(path));
      h->ulWarnings++;
      // The missing bytes are added to the progress as if done. An object of 100000 bytes that
      // ended at 60000 adds 40000.
      TQFSProgressUpdate(&h->Progress, (LONGLONG)(info->ullSize - (ULONGLONG)h->llFilePos), TRUE);
    }
    if (h->InRing.ulUsed != 0) {
      TQFSClearProgressLine();
      EnvPrintf("WARNING: \"%s\": read buffer is not flushed\n\r", TQFSPrintablePath(path));
      Refresh(h);
    }
    // Drops leftovers so that the next object's first block cannot begin with bytes of this one.
    TQFSRingTake(&h->InRing, nullptr, h->InRing.ulUsed, nullptr);
    h->ulErrorBits = 0;
  }
  // Set before the write and cleared only after it succeeds, which is how the data step knows that
  // just this record is still owed.
  h->ulState |= TQFS_FLAG_OBJECT_END;
  const TQFS_STATUS status = TQFSWriteRecordHeader(h, 0);
  if (TQFS_FAILED(status)) return status;
  h->ulState &= ~TQFS_FLAG_OBJECT_END;
  // Taken after the write, so that the numbers name the volume that really received the end
  // record.
  info->ulLastVolume = h->Header.ulFileNum;
  info->ulLastDisk = h->Header.ulDiskNum;

  NTSTATUS closeStatus = 0;
  // An object of size 0 was never opened; then neither branch runs and closeStatus stays a
  // success.
  if (TQFSHandleOpen(h->hFile))
    closeStatus = EnvFileClose(h->hFile);
  else if (TQFSHandleOpen(h->hDevice))
    closeStatus = EnvDeviceClose(h->hDevice);
  if (!NT_SUCCESS(closeStatus)) {
    // The name buffer may have been reused since: the path is made again for the message.
    PCWSTR again = TQFSNtPath(&entry->Name);
    TQFSClearProgressLine();
    EnvPrintf("WARNING: \"%s\": can't close handle (%s)\n\r", TQFSPrintablePath(again),
              TQFSStatusText((TQFS_STATUS)closeStatus));
    Refresh(h);
  }
  h->hFile = h->hDevice = TQFS_NO_HANDLE;
  h->ulFileInd++;
  // The data step takes position 0 as the start of an object, so this must be reset together with
  // the index.
  h->llFilePos = 0;
  return TQFS_STATUS_OK;
}

}  // namespace

// Takes two turns: the first writes the header and its description, the second settles the block
// size and enters the properties phase.
TQFS_STATUS TQFSBackupHeaderStep(PTQFS_HANDLE h) {
  if ((h->ulState & TQFS_FLAG_DONE) == 0) {
    if ((h->ulState & TQFS_FLAG_NOT_STARTED) == 0) return InvalidState(h, "3");
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    const ULONG description = h->Header.usDescription.Buffer != nullptr ? h->Header.usDescription.Length : 0;
    TQFS_STATUS status = TQFSWriteRecordHeader(h, TQFS_HEADER_PAYLOAD_SIZE + description);
    if (TQFS_SUCCESS(status)) status = TQFSWriteBytes(h, &h->Header, TQFS_HEADER_PAYLOAD_SIZE, nullptr);
    if (TQFS_SUCCESS(status) && description != 0)
      status = TQFSWriteBytes(h, h->Header.usDescription.Buffer, description, nullptr);
    if (TQFS_FAILED(status)) return status;
    h->ulState |= TQFS_FLAG_DONE;
    return TQFS_STATUS_OK;
  }
  h->ulState &= ~TQFS_FLAG_DONE;
  h->ulState |= TQFS_FLAG_NOT_STARTED | TQFS_PHASE_PROPERTIES;
  // A following volume takes over the block size of the one before and adds no properties here.
  // From here until the properties step ends, ulBlockPos carries the block size, not a position.
  if (h->pPrevVolume != nullptr) {
    h->ulBlockPos = h->pPrevVolume->ulBlockSize;
    return TQFS_STATUS_OK;
  }
  if (h->ulBlockPos == 0) h->ulBlockPos = TQFS_DEFAULT_BLOCK_SIZE;
  static const WCHAR kBlockName[] = u"0";
  static const WCHAR kMaxName[] = u"1";
  UNICODE_STRING name = PropertyName(kBlockName);
  // The size must be settled before this call, and both values must be in the set before the next
  // phase writes the set out.
  TQFS_STATUS status = TQFSPropAddBinary(h->Header.pProperties, &name, &h->ulBlockPos, sizeof(ULONG), TRUE);
  if (TQFS_FAILED(status)) return status;
  name = PropertyName(kMaxName);
  return TQFSPropAddBinary(h->Header.pProperties, &name, &h->llMaxFileSize, sizeof(LONGLONG), TRUE);
}

TQFS_STATUS TQFSBackupPropertiesStep(PTQFS_HANDLE h) {
  if ((h->ulState & TQFS_FLAG_DONE) == 0) {
    if ((h->ulState & TQFS_FLAG_NOT_STARTED) == 0) return InvalidState(h, "2");
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    const PTQFS_PROPERTY_SET set = h->Header.pProperties;
    // A missing set counts as empty, and an empty set gets no record at all.
    const ULONG bytes = set != nullptr ? set->Records.ulUsed : 0;
    if (bytes != 0) {
      TQFS_STATUS status = TQFSWriteRecordHeader(h, bytes);
      if (TQFS_SUCCESS(status)) status = TQFSWriteBytes(h, set->Records.pData, bytes, nullptr);
      if (TQFS_FAILED(status)) return status;
    }
    // The block grid of this volume starts here.
    h->ulBlockSize = h->ulBlockPos;
    // The carried size has just moved to ulBlockSize; from now on this field is the position
    // inside the block.
    h->ulBlockPos = 0;
    h->ulState |= TQFS_FLAG_DONE;
    return TQFS_STATUS_OK;
  }
  h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_PROPERTIES);
  h->ulState |= TQFS_FLAG_NOT_STARTED | TQFS_PHASE_MFS;
  return TQFS_STATUS_OK;
}

// Writes the object table one entry a turn, with ulFileInd as the cursor. A table of 3 entries
// takes one turn to start, three to write, one to finalize and one to leave the phase.
TQFS_STATUS TQFSBackupMfsStep(PTQFS_HANDLE h) {
  if (h->ulState & TQFS_FLAG_NOT_STARTED) {
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    h->ulFileInd = 0;
    // Without a table the phase is done at once, which keeps the code below from using the null
    // pointer.
    if (h->pMfs == nullptr) h->ulState |= TQFS_FLAG_DONE;
    return TQFS_STATUS_OK;
  }
  if ((h->ulState & TQFS_FLAG_DONE) == 0) {
    if (h->ulFileInd >= h->pMfs->ulCount) {
      h->pMfs->bFinal = 1;
      h->ulState |= TQFS_FLAG_DONE;
      return MFSPrepare(h);
    }
    // One record header covers the whole table, so it goes out only before entry 0 and announces
    // the size of all entries together. A table without entries gets none.
    if (h->ulFileInd == 0) {
      const TQFS_STATUS status = TQFSWriteRecordHeader(h, h->pMfs->ulSerializedSize);
      if (TQFS_FAILED(status)) return status;
    }
    const TQFS_STATUS status = WriteEntry(h, h->ulFileInd);
    if (TQFS_FAILED(status)) return status;
    h->ulFileInd++;
    return TQFS_STATUS_OK;
  }
  // On a following volume TQFSMergeVolume takes over here, and this step does not change the phase
  // itself.
  if (h->pPrevVolume != nullptr) return TQFSMergeVolume(h);
  h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_MFS);
  h->ulState |= TQFS_FLAG_NOT_STARTED | TQFS_PHASE_DATA;
  return TQFS_STATUS_OK;
}

// Handles at most one block a turn. At position 0 it opens the source and writes the start record;
// then it fills InRing, compresses, and writes the record's header and payload. Each stage that a
// full volume can cut leaves a flag or a field behind, and the next call skips what is already
// done.
TQFS_STATUS TQFSBackupDataStep(PTQFS_HANDLE h) {
  if (h->ulState & TQFS_FLAG_DONE) {
    h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_DATA);
    h->ulState |= TQFS_FLAG_NOT_STARTED | TQFS_PHASE_END;
    return TQFS_STATUS_OK;
  }
  if (h->ulState & TQFS_FLAG_NOT_STARTED) {
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    h->ulFileInd = 0;
    h->llFilePos = 0;
    if (h->pMfs == nullptr) return TQFS_STATUS_NO_MFS;
    EnvPrintf("\n\r%s in progress...\n\r", "Backup");
    return TQFS_STATUS_OK;
  }
  if (h->ulFileInd >= h->pMfs->ulCount) {
    h->ulState |= TQFS_FLAG_DONE;
    return TQFS_STATUS_OK;
  }
  PMFS_ENTRY entry = &h->pMfs->pEntries[h->ulFileInd];
  PTQFS_OBJECT_INFO info = MFSObjectInfo(entry);
  if (info == nullptr) return TQFS_STATUS_MFS_CORRUPT;

  PCWSTR path = nullptr;
  if (h->llFilePos == 0) {
    // An object without data has no start or end record; it only moves the progress on.
    if ((info->ulKind & TQFS_OBJECT_HAS_DATA) == 0) {
      TQFSProgressUpdate(&h->Progress, TQFS_OBJECT_WEIGHT, h->ulFileInd == 0);
      h->ulFileInd++;
      return TQFS_STATUS_OK;
    }
    // Holds the index plus one, so 0 can mean that nothing was counted. It stops an empty object,
    // which never has an open handle, from being counted twice when its records are repeated after
    // a volume switch: object 4 stores 5.
    if (!TQFSHandleOpen(h->hFile) && !TQFSHandleOpen(h->hDevice) && h->ulCountedInd != h->ulFileInd + 1) {
      h->ulCountedInd = h->ulFileInd + 1;
      TQFSProgressUpdate(&h->Progress, TQFS_OBJECT_WEIGHT, FALSE);
    }
    path = TQFSNtPath(&entry->Name);
    if (path == nullptr) return TQFSGetLastStatus();
    NTSTATUS open = 0;
    if (info->ullSize != 0 && !TQFSHandleOpen(h->hFile) && !TQFSHandleOpen(h->hDevice)) {
      HANDLE opened = TQFS_NO_HANDLE;
      if (info->ulKind == TQFS_OBJECT_FILE) {
        open = EnvFileOpenW(path, 0x80000000u, 1u, &opened);
        if (NT_SUCCESS(open)) h->hFile = opened;
      } else {
        open = EnvDeviceOpenW(path, &opened);
        if (NT_SUCCESS(open)) h->hDevice = opened;
      }
    }
    // A source that cannot be opened is left out without any record, before its start record could
    // be written. Its full size still goes to the progress so that the total is reached.
    if (!NT_SUCCESS(open) || (info->ullSize != 0 && !TQFSHandleOpen(h->hFile) && !TQFSHandleOpen(h->hDevice))) {
      h->hFile = h->hDevice = TQFS_NO_HANDLE;
      TQFSClearProgressLine();
      EnvPrintf("WARNING: \"%s\": can't add to backup (%s)\n\r", TQFSPrintablePath(path),
                TQFSStatusText((TQFS_STATUS)open));
      h->ulWarnings++;
      h->ulFileInd++;
      TQFSProgressUpdate(&h->Progress, (LONGLONG)info->ullSize, TRUE);
      return TQFS_STATUS_OK;
    }
    // A pending end record means that the start record is already in the archive. If the start
    // record itself did not fit, neither flag is set and it is written again.
    if ((h->ulState & (TQFS_FLAG_BLOCK_READY | TQFS_FLAG_OBJECT_END)) == 0) {
      h->ulState |= TQFS_FLAG_OBJECT_START;
      const TQFS_STATUS status = TQFSWriteRecordHeader(h, 0);
      h->ulState &= ~TQFS_FLAG_OBJECT_START;
      if (TQFS_FAILED(status)) return status;
      info->ulFirstVolume = h->Header.ulFileNum;
      info->ulFirstDisk = h->Header.ulDiskNum;
    }
  }
  if (path == nullptr) {
    path = TQFSNtPath(&entry->Name);
    if (path == nullptr) return TQFSGetLastStatus();
  }
  // An end record that a volume switch cut is only written again: the source was done with, and
  // reading it once more would frame data behind the object's end.
  if (h->ulState & TQFS_FLAG_OBJECT_END) return ObjectEnd(h, entry, info, path);

  ULONG block = 0;
  // With BLOCK_READY set, the front of InRing already holds the finished payload. Reading or
  // compressing again would damage it.
  if ((h->ulState & TQFS_FLAG_BLOCK_READY) == 0) {
    const LONGLONG rest = (LONGLONG)info->ullSize - h->llFilePos;
    // A block takes what is buffered plus what is unread, up to TQFS_BLOCK_MAX. With an empty ring
    // and TQFS_BLOCK_MAX + 100 bytes left, one turn takes the maximum, the next takes 100, and the
    // one after finds 0 and ends the object.
    LONGLONG wanted = rest + (LONGLONG)h->InRing.ulUsed;
    if (wanted > (LONGLONG)TQFS_BLOCK_MAX) wanted = TQFS_BLOCK_MAX;
    if (wanted < 0) wanted = 0;
    if ((LONGLONG)h->InRing.ulUsed < wanted) {
      const ULONG request = rest > (LONGLONG)TQFS_BLOCK_MAX ? TQFS_BLOCK_MAX : (ULONG)rest;
      const TQFS_STATUS status = ReadSource(h, path, request);
      if (TQFS_FAILED(status)) return status;
      // The message of a failed read may have reused the path buffer.
      path = TQFSNtPath(&entry->Name);
    }
    // A short read gives a shorter block. Zero means that the size is reached, the source ended
    // early or a file read failed.
    block = (LONGLONG)h->InRing.ulUsed < wanted ? h->InRing.ulUsed : (ULONG)wanted;
    if (block == 0) return ObjectEnd(h, entry, info, path);
  }

  ULONG recordLength = block;
  if ((h->ulState & TQFS_FLAG_BLOCK_READY) == 0) {
    TQFSProgressUpdate(&h->Progress, block, FALSE);
    // On success the block at the front of the ring is replaced by its compressed form: 65536
    // bytes that shrink to 20000 give recordLength 20000. Otherwise the raw bytes stay there.
    const TQFS_STATUS status = TQFSCompressBlock(&h->InRing, block, &recordLength, &h->WorkRing2, &h->WorkRing1);
    if (status == TQFS_STATUS_OK)
      h->ulState |= TQFS_FLAG_COMPRESSED;
    else if (status == TQFS_STATUS_NOT_COMPRESSED)
      recordLength = block;
    else
      return status;
    h->ulState |= TQFS_FLAG_BLOCK_READY;
  }
  // Resumes a record that a volume switch cut. No block was prepared this turn, so recordLength is
  // 0 and the length still owed comes from ulRecordLeft; the rest gets a record header of its own.
  if (h->ulState & (TQFS_FLAG_PAYLOAD_PENDING | TQFS_FLAG_HEADER_PENDING)) {
    recordLength = h->ulRecordLeft;
    h->ulRecordLeft = h->ushlWriteSize = 0;
  }
  h->ulState |= TQFS_FLAG_HEADER_PENDING;
  TQFS_STATUS status = TQFSWriteRecordHeader(h, recordLength);
  // Nothing of the payload is out yet, so the whole length is kept for the next volume.
  if (status == TQFS_STATUS_MAX_FILE_SIZE) h->ulRecordLeft = recordLength;
  if (TQFS_FAILED(status)) return status;
  h->ulState &= ~TQFS_FLAG_HEADER_PENDING;
  h->ulState |= TQFS_FLAG_PAYLOAD_PENDING;
  status = TQFSWriteFromRing(h, &h->InRing, recordLength);
  if (TQFS_FAILED(status)) return status;
  // Cleared only when the whole payload is written; until then a repeated call must not prepare
  // another block.
  h->ulState &= ~(TQFS_FLAG_PAYLOAD_PENDING | TQFS_FLAG_BLOCK_READY | TQFS_FLAG_COMPRESSED);
  return TQFS_STATUS_OK;
}

// Writes the end record and, when a maximum file size is set, fills the last block up to its
// boundary, a fragment a turn. A last turn, entered with DONE, prints the result and sets
// FINISHED.
TQFS_STATUS TQFSBackupEndStep(PTQFS_HANDLE h) {
  if (h->ulState & TQFS_FLAG_DONE) {
    h->ulState &= ~(TQFS_FLAG_DONE | TQFS_PHASE_END);
    h->ulState |= TQFS_FLAG_FINISHED;
    // Left-out sources, unreadable files and zeroed device ranges must not pass for a clean run.
    EnvConsPuts(h->ulWarnings != 0 ? "\n\rBackup creation completed with warnings.\n\r"
                                   : "\n\rBackup creation completed successfully.\n\r");
    return TQFS_STATUS_OK;
  }
  LONGLONG v = h->llVolDataSize;
  // At the boundary there is nothing to fill. Setting NOT_STARTED below then makes this turn write
  // an end header there and finish.
  if (h->ulBlockPos == h->ulBlockSize) v = 0;
  if (v == 0) h->ulState |= TQFS_FLAG_NOT_STARTED;
  if (h->ulState & TQFS_FLAG_NOT_STARTED) {
    const TQFS_STATUS status = TQFSWriteRecordHeader(h, 0);
    if (TQFS_FAILED(status)) return status;
    // Cleared only after success, so a cut end record is repeated while the filling turns do not
    // write it again.
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
  }
  if (h->llMaxFileSize == 0) v = 0;
  // With ulBlockSize 65536 and ulBlockPos 65000, 536 bytes are left to fill. Without a size limit
  // v is 0 and nothing is filled.
  h->ulRecordLeft = v != 0 ? h->ulBlockSize - h->ulBlockPos : 0;
  if (h->ulRecordLeft != 0) {
    h->ushlWriteSize = h->ulRecordLeft < TQFS_FRAGMENT_MAX ? h->ulRecordLeft : TQFS_FRAGMENT_MAX;
    const TQFS_STATUS status = TQFSWriteBytes(h, nullptr, h->ushlWriteSize, nullptr);
    if (TQFS_FAILED(status)) return status;
  } else if (v != 0) {
    // The end record ended on the boundary: the boundary's header is the end phase word 0x70.
    h->ushlWriteSize = 0;
    h->ulState |= TQFS_FLAG_NOT_STARTED;
    const TQFS_STATUS status = TQFSWriteRecordHeader(h, 0);
    h->ulState &= ~TQFS_FLAG_NOT_STARTED;
    if (TQFS_FAILED(status)) return status;
    // The boundary is closed, so the step falls through to DONE instead of asking for another
    // turn.
    v = 0;
  }
  if (v != 0) return TQFS_STATUS_OK;
  h->ulState |= TQFS_FLAG_DONE;
  return TQFS_STATUS_OK;
}
