// Reads archives back with the engine's framing reader, volume by volume.
#include "tests/support/engine_reader.h"

#include <algorithm>
#include <cstring>

#include "tests/support/volume_reader.h"

namespace zeltest {
namespace {

// Borrows the bytes and remembers how far they have been read. The position never passes the end,
// which keeps the subtraction in ReadMemory from wrapping.
struct MemoryVolume {
  const Bytes* bytes;
  size_t position;
};

// Serves the engine's volume callback from memory. At the end of the bytes it reports success with
// a short or zero count, as a file read would. Operations other than reading succeed without doing
// anything.
TQFS_STATUS ReadMemory(PVOID context, ULONG operation, PVOID buffer, ULONG length, PULONG done) {
  MemoryVolume* volume = (MemoryVolume*)context;
  if (done != nullptr) *done = 0;
  if (operation != TQFS_VOLUME_READ) return 0;
  const size_t n = std::min<size_t>(length, volume->bytes->size() - volume->position);
  memcpy(buffer, volume->bytes->data() + volume->position, n);
  volume->position += n;
  if (done != nullptr) *done = (ULONG)n;
  return 0;
}

// A bare reader handle over one volume in memory (no size limit: the volume's end is its file end).
struct Reader {
  TQFS_HANDLE h{};
  MemoryVolume volume;
  // The handle keeps the address of this object's own volume member, so a Reader must not be
  // copied or moved. The bytes must outlive it too.
  explicit Reader(const Bytes& bytes) : volume{&bytes, 0} {
    h.ulMode = TQFS_MODE_RESTORE;
    h.ulState = TQFS_PHASE_HEADER | TQFS_FLAG_NOT_STARTED;
    h.pfnVolume = ReadMemory;
    h.pVolumeContext = &volume;
    h.hFile = h.hDevice = TQFS_NO_HANDLE;
    TQFSRingReserve(&h.WorkRing2, TQFS_WORK_RING_SIZE);
  }
  ~Reader() {
    TQFSRingFree(&h.InRing);
    TQFSRingFree(&h.WorkRing2);
  }
};

// Appends the payload of the current record to out, following its fragments until one has no
// more-fragments flag. The record's header must have been read already, since it supplies the
// first length.
TQFS_STATUS ReadRecord(PTQFS_HANDLE h, Bytes& out) {
  for (;;) {
    const size_t at = out.size();
    out.resize(at + h->ushlWriteSize);
    ULONG got = 0;
    const TQFS_STATUS status = TQFSReadBytes(h, out.data() + at, (ULONG)(out.size() - at), &got);
    // Cut back to what was really read before the status is looked at. When the volume ends inside
    // a record, out then holds exactly the part that the next volume continues.
    out.resize(at + got);
    if (status != 0) return status;
    if ((h->ulState & TQFS_FLAG_MORE_FRAGMENTS) == 0) return 0;
    const TQFS_STATUS next =
        TQFSExpectRecordMasked(h, h->ulState & ~TQFS_FLAG_MORE_FRAGMENTS, TQFS_FLAG_FIRST_FRAGMENT);
    if (next != 0) return next;
  }
}

}  // namespace

// Each volume gets a new Reader, while pending data crosses from one to the next. The order of
// reads is fixed: header, properties, table, then the data records up to the end record or the end
// of the volume.
EngineReadBack ReadBackWithEngine(const std::vector<Bytes>& volumes) {
  EngineReadBack out;
  Bytes pending;
  uint32_t pendingState = 0;
  for (const Bytes& bytes : volumes) {
    Reader reader(bytes);
    PTQFS_HANDLE h = &reader.h;
    Bytes header, properties, table;
    TQFS_STATUS status = TQFSExpectRecord(h, TQFS_PHASE_HEADER);
    if (status == 0) status = ReadRecord(h, header);
    if (status == 0) status = TQFSExpectRecord(h, TQFS_PHASE_PROPERTIES);
    if (status == 0) status = ReadRecord(h, properties);
    if (status != 0) {
      out.status = status;
      return out;
    }
    // The reader's block grid starts behind the header properties, as the writer's does.
    const Bytes block = FindProperty(properties, u"0");
    // Set only when the property holds exactly four bytes; otherwise the handle keeps the block
    // size it had.
    if (block.size() == 4) memcpy(&h->ulBlockSize, block.data(), 4);
    h->ulBlockPos = 0;
    status = TQFSExpectRecord(h, TQFS_PHASE_MFS);
    if (status == 0) status = ReadRecord(h, table);
    // This volume ended before its table was complete, so there are no data records to read from
    // it.
    if (status == TQFS_STATUS_END_OF_BACKUP) continue;
    if (status != 0) {
      out.status = status;
      return out;
    }
    for (;;) {
      status = TQFSReadRecordHeader(h);
      if (status == TQFS_STATUS_END_OF_BACKUP) break;  // a full volume ends inside the stream
      if (status != 0) {
        out.status = status;
        return out;
      }
      out.records++;
      // State and index are copied before the payload is read, because reading further fragments
      // updates the handle.
      ULONG state = h->ulState;
      if (TQFSPhase(state) == TQFS_PHASE_END) {
        out.endStates.push_back(state);
        break;
      }
      if (state & (TQFS_FLAG_OBJECT_START | TQFS_FLAG_OBJECT_END)) {
        // Makes an empty entry, so that an object without data is still listed.
        out.data[h->ulFileInd];
        continue;
      }
      const ULONG index = h->ulFileInd;
      Bytes payload = (state & TQFS_FLAG_PAYLOAD_PENDING) ? pending : Bytes();
      // The rest of a cut record takes the state saved with its first part, so the compression
      // flag comes from there. The saved bytes are copied into payload before pending is cleared.
      if (state & TQFS_FLAG_PAYLOAD_PENDING) state = pendingState;
      pending.clear();
      status = ReadRecord(h, payload);
      if (status == TQFS_STATUS_END_OF_BACKUP) {
        // The payload already includes earlier parts, so a record cut in several volumes keeps
        // growing here.
        pending = payload;
        pendingState = state;
        break;
      }
      if (status != 0) {
        out.status = status;
        return out;
      }
      Bytes& data = out.data[index];
      if (state & TQFS_FLAG_COMPRESSED) {
        Bytes decoded(65536);
        const ULONG n = TQFSDecompress(decoded.data(), (ULONG)decoded.size(), payload.data(), (ULONG)payload.size());
        // A result of 0 bytes counts as a corrupt block and ends the whole read.
        if (n == 0) {
          out.status = TQFS_STATUS_BLOCK_CORRUPT;
          return out;
        }
        data.insert(data.end(), decoded.begin(), decoded.begin() + n);
      } else {
        data.insert(data.end(), payload.begin(), payload.end());
      }
    }
  }
  return out;
}

}  // namespace zeltest
