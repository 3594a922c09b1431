// The record framing reader over any volume file: it hands out no byte the file did not give
// it, no read gives more than was asked, and a walk of the header, the header properties, the
// object table and the data records ends with a status. The header properties are accepted
// only as a sound run, and then every record of the set lies inside it.
#include <cstring>
#include <memory>
#include <vector>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_decompress.h"
#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr size_t kLargestInput = 16u << 20;
constexpr int kMostRecords = 100000;

struct MemoryVolume {
  const uint8_t* bytes;
  size_t size;
  size_t position;
};

TQFS_STATUS ReadMemory(PVOID context, ULONG operation, PVOID buffer, ULONG length, PULONG done) {
  auto* volume = static_cast<MemoryVolume*>(context);
  if (done != nullptr) *done = 0;
  if (operation != TQFS_VOLUME_READ) return 0;
  const size_t n = length < volume->size - volume->position ? length : volume->size - volume->position;
  std::memcpy(buffer, volume->bytes + volume->position, n);
  volume->position += n;
  if (done != nullptr) *done = static_cast<ULONG>(n);
  return 0;
}

// A restore handle over one volume file in memory, as the restore opens the first one.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size) : volume_{bytes, size, 0} {
    h_.ulMode = TQFS_MODE_RESTORE;
    h_.ulState = TQFS_PHASE_HEADER | TQFS_FLAG_NOT_STARTED;
    h_.pfnVolume = ReadMemory;
    h_.pVolumeContext = &volume_;
    h_.hFile = h_.hDevice = TQFS_NO_HANDLE;
    ready_ = TQFSRingReserve(&h_.WorkRing2, TQFS_WORK_RING_SIZE) == 0;
  }
  ~Reader() {
    TQFSRingFree(&h_.InRing);
    TQFSRingFree(&h_.WorkRing2);
  }
  bool Ready() const { return ready_; }
  PTQFS_HANDLE Handle() { return &h_; }

  // The record's payload, its fragments joined.
  TQFS_STATUS Record(std::vector<uint8_t>* payload) {
    for (int fragments = 0; fragments < kMostRecords; ++fragments) {
      const size_t at = payload->size();
      const ULONG asked = h_.ushlWriteSize;
      payload->resize(at + asked);
      ULONG got = 0;
      const TQFS_STATUS status = TQFSReadBytes(&h_, payload->data() + at, asked, &got);
      FuzzCheck(got <= asked, "a read gives at most the bytes asked for");
      handedOut_ += got;
      FuzzCheck(handedOut_ <= volume_.position, "the reader hands out only bytes the file gave it");
      payload->resize(at + (got <= asked ? got : asked));
      if (status != 0) return status;
      if ((h_.ulState & TQFS_FLAG_MORE_FRAGMENTS) == 0) return 0;
      const TQFS_STATUS next =
          TQFSExpectRecordMasked(&h_, h_.ulState & ~TQFS_FLAG_MORE_FRAGMENTS, TQFS_FLAG_FIRST_FRAGMENT);
      if (next != 0) return next;
    }
    return TQFS_STATUS_INVALID_STATE;
  }

 private:
  TQFS_HANDLE h_{};
  MemoryVolume volume_;
  size_t handedOut_ = 0;
  bool ready_ = false;
};

// The header properties as the restore takes them; returns the block size they name, or 0.
ULONG HeaderProperties(const std::vector<uint8_t>& payload) {
  PTQFS_PROPERTY_SET set = TQFSPropCreate();
  if (set == nullptr) return 0;
  ULONG blockSize = 0;
  if (TQFSRingAppend(&set->Records, payload.data(), static_cast<ULONG>(payload.size())) == 0 &&
      TQFSPropRebuildIndex(set) == 0) {
    const uint8_t* start = set->Records.pData;
    const uint8_t* end = start + set->Records.ulUsed;
    for (ULONG i = 0; i < TQFSPropGetCount(set); ++i) {
      ULONG type = 0, length = 0;
      PCWSTR name = nullptr;
      PVOID value = nullptr;
      if (TQFSPropGet(set, i, &type, &name, &value, &length) != 0) continue;
      const auto* v = static_cast<const uint8_t*>(value);
      const auto* n = reinterpret_cast<const uint8_t*>(name);
      FuzzCheck(n >= start && n < end, "a property's name lies inside the set");
      FuzzCheck(length == 0 || (v >= start && v + length <= end), "a property's value lies inside the set");
    }
    UNICODE_STRING blockName = {2, 4, const_cast<PWSTR>(u"0")};
    PVOID value = nullptr;
    ULONG length = 0;
    if (TQFSPropFind(set, &blockName, nullptr, nullptr, &value, &length) == 0 && length == 4)
      std::memcpy(&blockSize, value, 4);
  }
  TQFSPropDestroy(set);
  return blockSize;
}

}  // namespace

int FuzzVolumeFramingReadsOnlyTheFile(const uint8_t* data, size_t size) {
  if (size > kLargestInput) return 0;
  FuzzAttachMachine();
  std::unique_ptr<uint8_t[]> file(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(file.get(), data, size);
  Reader reader(file.get(), size);
  if (!reader.Ready()) return 0;
  PTQFS_HANDLE h = reader.Handle();

  std::vector<uint8_t> header, properties, table;
  if (TQFSExpectRecord(h, TQFS_PHASE_HEADER) != 0 || reader.Record(&header) != 0) return 0;
  if (TQFSExpectRecord(h, TQFS_PHASE_PROPERTIES) != 0 || reader.Record(&properties) != 0) return 0;
  // The block grid starts behind the header properties, as the writer's does.
  h->ulBlockSize = HeaderProperties(properties);
  h->ulBlockPos = 0;
  if (TQFSExpectRecord(h, TQFS_PHASE_MFS) != 0 || reader.Record(&table) != 0) return 0;

  std::vector<uint8_t> decoded(TQFS_BLOCK_MAX);
  for (int records = 0; records < kMostRecords; ++records) {
    if (TQFSReadRecordHeader(h) != 0) break;
    const ULONG state = h->ulState;
    if (TQFSPhase(state) == TQFS_PHASE_END) break;
    if (state & (TQFS_FLAG_OBJECT_START | TQFS_FLAG_OBJECT_END)) continue;
    std::vector<uint8_t> payload;
    if (reader.Record(&payload) != 0) break;
    if (state & TQFS_FLAG_COMPRESSED) {
      const ULONG n = TQFSDecompress(decoded.data(), static_cast<ULONG>(decoded.size()), payload.data(),
                                     static_cast<ULONG>(payload.size()));
      FuzzCheck(n <= decoded.size(), "a data block decodes inside its destination");
    }
  }
  return 0;
}
