// Test-only reader of volume files, from the format alone.
#include "tests/support/volume_reader.h"

#include <cstdio>
#include <cstring>

namespace zeltest {
namespace {

// Walks a volume's bytes once, from front to back, and fills a VolumeView with what they hold,
// checking the framing on the way. ReadVolume hands both to a Walker, whose Walk takes the header,
// the properties, the object table and the object records in that order. RecordHeader and Payload
// do the reading and move one shared position, stepping over the sync headers of the block grid.
// The grid can't be used until the properties have given its start and block size. The first
// broken rule stays in the view's error, while a stream cut after the properties only sets its cut
// flag.
uint32_t Get32(const std::vector<uint8_t>& b, uint64_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
// Low byte first, so 0x34 0x12 gives 0x1234. Like Get32 it checks no bounds: the caller must know
// that the bytes are there.
uint16_t Get16(const std::vector<uint8_t>& b, uint64_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

struct Header {
  uint32_t state = 0;
  uint32_t length = 0;  // payload bytes of the fragment, 0 already turned into 65,536 where it means that
  // The length as stored, kept so that records which may not have a payload can be tested for a
  // stored zero.
  uint16_t rawLength = 0;
  uint32_t index = 0;
  uint32_t size = 0;    // 6 or 10
};

std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof(text), "%x", v);
  return text;
}

// For these states a stored length of 0 means no payload; for others it means 65,536, which 16
// bits can't hold. So 0x228 (bit 0x200) is empty, while 0x3028 has none of the three bits and
// carries a payload.
bool EmptyKind(uint32_t state) { return (state & (0x200u | 0x400u | 0x10u)) != 0; }

class Walker {
 public:
  explicit Walker(const std::vector<uint8_t>& bytes, VolumeView& view) : b_(bytes), v_(view) {}

  // Grid offsets: P + k x B, k >= 1.
  bool AtBoundary(uint64_t at) const { return grid_ && at > p_ && (at - p_) % block_ == 0; }
  // Strictly after `at`, also when `at` is a boundary itself. With P = 100 and B = 50, 149 gives
  // 150 and 150 gives 200. Needs `at` >= P and a block size other than 0.
  uint64_t NextBoundary(uint64_t at) const { return p_ + ((at - p_) / block_ + 1) * block_; }

  // Keeps the first message only, since later ones may just follow from it. The offset is where
  // the walk stands now, which after RecordHeader is already behind the header complained about.
  bool Fail(const std::string& what) {
    if (v_.error.empty()) v_.error = what + " at offset " + std::to_string(pos_);
    return false;
  }

  // Reads a header standing at `at`; false at the end of the file (a cut volume).
  bool RawHeader(uint64_t at, Header& h) {
    if (at + 6 > b_.size()) return false;
    h.state = Get32(b_, at);
    h.rawLength = Get16(b_, at + 4);
    h.size = (h.state & 8u) ? 10 : 6;
    // The second check is needed because the size, 6 or 10, is known only once the state has been
    // read.
    if (at + h.size > b_.size()) return false;
    h.index = (h.state & 8u) ? Get32(b_, at + 6) : 0;
    h.length = (h.rawLength == 0 && !EmptyKind(h.state)) ? 65536u : h.rawLength;
    return true;
  }

  // The next record header, which a block boundary may replace by the sync header standing there.
  // 0: read; 1: the file ended (cut); -1: broken.
  int RecordHeader(Header& h) {
    if (grid_ && !AtBoundary(pos_)) {
      const uint64_t boundary = NextBoundary(pos_);
      Header probe;
      const bool whole = RawHeader(pos_, probe);
      // The bit that makes a header 10 bytes long is in its first byte, so the size is right even
      // when just one byte stands before the boundary.
      const uint64_t need = whole ? probe.size : 6;
      // A header that ends exactly on the boundary is still whole. With a boundary at 150, a
      // 10-byte header at 140 is read in place, while one at 146 has 4 void bytes and is read at
      // 150.
      if (pos_ + need > boundary) {
        // Header bytes before the boundary are void; they must be the start of the header there.
        if (boundary + 6 > b_.size()) return b_.size() - pos_ <= need ? 1 : (Fail("void header at file end"), -1);
        Header atBoundary;
        if (!RawHeader(boundary, atBoundary)) return 1;
        for (uint64_t i = pos_; i < boundary; i++)
          if (b_[i] != b_[boundary + (i - pos_)]) return (Fail("void header bytes differ from the sync header"), -1);
        v_.voidedHeaders++;
        pos_ = boundary;
      }
    }
    if (!RawHeader(pos_, h)) return 1;
    // Counts each record header that begins on a boundary, whether it was moved there by void
    // bytes or fell there by itself.
    if (AtBoundary(pos_)) v_.syncOffsets.push_back(pos_);
    pos_ += h.size;
    return 0;
  }

  // Payload bytes of a fragment; a boundary inside it carries a sync header repeating the state
  // (first-fragment flag off) and the bytes still to come. 0 / 1 (cut) / -1 as above.
  int Payload(const Header& fragment, std::vector<uint8_t>& out) {
    uint32_t left = fragment.length;
    // The length is tested before the boundary, so a payload that ends right on a boundary takes
    // no sync header; the header there belongs to the next record.
    while (left > 0) {
      if (AtBoundary(pos_)) {
        Header sync;
        if (!RawHeader(pos_, sync)) return 1;
        // The writer's state while a payload goes out: no first-fragment flag, and in a data record
        // the payload-pending flag in place of the header-pending one.
        uint32_t expected = fragment.state & ~0x20u;
        // For example a record 0x3028 loses 0x20 and becomes 0x3008, then 0x2000 is swapped for
        // 0x4000: 0x5008. A table fragment 0x10024 just becomes 0x10004, as its low five bits are
        // 4, not 8.
        if ((expected & 0x1Fu) == 8u && (expected & 0x1000u)) expected = (expected & ~0x2000u) | 0x4000u;
        if (sync.state != expected) return (Fail("sync header state 0x" + Hex(sync.state) + " in a record 0x" + Hex(fragment.state)), -1);
        // Both sides can be 65,536: a full fragment whose payload starts on a boundary has a sync
        // header with a stored 0, which RawHeader has already turned.
        if (sync.length != left) return (Fail("sync header length"), -1);
        if ((fragment.state & 8u) && sync.index != fragment.index) return (Fail("sync header index"), -1);
        v_.syncOffsets.push_back(pos_);
        v_.midPayloadSyncs++;
        pos_ += sync.size;
      }
      uint64_t piece = left;
      // Stops at the boundary so that the next turn reads the sync header. With P = 100, B = 50,
      // position 120 and 60 bytes to go: 30 bytes up to 150, a 6-byte sync header saying 30, then
      // 30 bytes from 156.
      if (grid_) piece = std::min<uint64_t>(piece, NextBoundary(pos_) - pos_);
      if (pos_ + piece > b_.size()) {
        // What is there of a cut payload is kept, so the caller can still show the partial record.
        out.insert(out.end(), b_.begin() + (long)pos_, b_.end());
        pos_ = b_.size();
        return 1;
      }
      out.insert(out.end(), b_.begin() + (long)pos_, b_.begin() + (long)(pos_ + piece));
      pos_ += piece;
      left -= (uint32_t)piece;
    }
    return 0;
  }

  void Walk() {
    Header h;
    // Header record and header properties record: before the grid.
    if (RecordHeader(h) != 0 || h.state != 0x21 || h.length < 40) return (void)Fail("header record");
    if (Payload(h, v_.header) != 0) return (void)Fail("header payload");
    // A longer header payload is allowed, but just its first 40 bytes are kept. The length check
    // above means this never pads.
    v_.header.resize(40);
    if (RecordHeader(h) != 0 || h.state != 0x23) return (void)Fail("header properties record");
    if (Payload(h, v_.properties) != 0) return (void)Fail("header properties payload");
    // The grid starts right behind the properties. It stays off until the block size is known,
    // which also keeps AtBoundary from dividing by zero.
    v_.propertiesEnd = p_ = pos_;
    bool found = false;
    const std::vector<uint8_t> block = FindProperty(v_.properties, u"0", &found);
    if (!found || block.size() != 4) return (void)Fail("block size property");
    v_.blockSize = block_ = Get32(block, 0);
    const std::vector<uint8_t> max = FindProperty(v_.properties, u"1", &found);
    if (!found || max.size() != 8) return (void)Fail("maximum size property");
    v_.maxSize = (uint64_t)Get32(max, 0) | (uint64_t)Get32(max, 4) << 32;
    // A block must be larger than the longest header, 10 bytes, so that at least one payload byte
    // follows each sync header and Payload gets on.
    grid_ = block_ > 10;
    if (!grid_) return (void)Fail("block size too small");

    // Object table: one logical record in fragments.
    for (bool first = true;; first = false) {
      const int got = RecordHeader(h);
      if (got == 1) return (void)(v_.cut = true);
      // 0x10000 says that more fragments follow. Three fragments have the states 0x10024, 0x10004
      // and 0x4; a single one has 0x24.
      const uint32_t base = h.state & ~0x10000u;
      if (base != (first ? 0x24u : 0x4u)) return (void)Fail("object table fragment state");
      v_.tableFragments++;
      const int read = Payload(h, v_.table);
      if (read == 1) return (void)(v_.cut = true);
      if (read < 0) return;
      const bool more = (h.state & 0x10000u) != 0;
      if (!more) break;
      if (h.length != 65536) return (void)Fail("non-last table fragment shorter than 65536");
    }
    // Parsed only when all fragments are joined, because an entry may run across the end of a
    // fragment.
    ParseTable();

    // Object records, then the end record.
    uint64_t dataBytes = 0;
    for (;;) {
      const uint64_t start = pos_;
      const bool startOnBoundary = AtBoundary(pos_);
      const int got = RecordHeader(h);
      if (got == 1) return (void)(v_.cut = true);
      if (got < 0) return;
      if ((h.state & 0x1Fu) == 0x10) {
        if (h.state != 0x70 || h.rawLength != 0) return (void)Fail("end record");
        v_.endRecord = true;
        // The end record's first byte: the record's own start, even when a boundary voided it.
        const bool fill = v_.maxSize != 0 && dataBytes > 0 && !(startOnBoundary && pos_ - h.size == start);
        if (fill) {
          const uint64_t boundary = AtBoundary(pos_) ? pos_ : NextBoundary(pos_);
          for (; pos_ < boundary; pos_++) {
            if (pos_ >= b_.size()) return (void)(v_.cut = true);
            if (b_[pos_] != 0) return (void)Fail("zero fill");
          }
          Header closing;
          if (!RawHeader(pos_, closing)) return (void)(v_.cut = true);
          if (closing.state != 0x70 || closing.rawLength != 0) return (void)Fail("closing boundary header");
          v_.syncOffsets.push_back(pos_);
          pos_ += 6;
          v_.zeroFill = true;
        }
        v_.engineEnd = pos_;
        for (uint64_t i = pos_; i < b_.size(); i++)
          if (b_[i] != 0) return (void)Fail("bytes behind the engine's last byte");
        return;
      }
      // The first two are the states without payload, by EmptyKind; the other four carry one.
      static const uint32_t kStates[] = {0x228, 0x428, 0x3028, 0x3828, 0x7028, 0x7828};
      bool known = false;
      for (uint32_t s : kStates) known = known || s == h.state;
      if (!known) return (void)Fail("object record state 0x" + Hex(h.state));
      DataRecord record;
      record.state = h.state;
      record.index = h.index;
      dataBytes += h.size;
      if (!EmptyKind(h.state)) {
        const int read = Payload(h, record.payload);
        dataBytes += record.payload.size();
        if (read == 1) {
          record.complete = false;
          // A cut record is still listed, with complete off, while a broken one is left out.
          v_.records.push_back(record);
          return (void)(v_.cut = true);
        }
        if (read < 0) return;
      } else if (h.rawLength != 0) {
        return (void)Fail("object start or end record with a payload");
      }
      v_.records.push_back(record);
    }
  }

  // An entry is a parent number (4 bytes), the name's length in bytes (2), the name, the length of
  // the properties (4) and the properties. A name of 4 bytes and 20 bytes of properties make 10 +
  // 4 + 20 = 34. Each length is checked against the table's end before the bytes it covers are
  // read.
  void ParseTable() {
    const std::vector<uint8_t>& t = v_.table;
    uint64_t at = 0;
    while (at < t.size()) {
      if (at + 10 > t.size()) return (void)Fail("table entry head");
      TableEntry e;
      e.parent = Get32(t, at);
      const uint16_t n = Get16(t, at + 4);
      if (at + 6 + n + 4 > t.size()) return (void)Fail("table entry name");
      for (uint16_t i = 0; i < n; i += 2) e.storedName.push_back((char16_t)Get16(t, at + 6 + i));
      const uint32_t m = Get32(t, at + 6 + n);
      if (at + 10 + n + m > t.size()) return (void)Fail("table entry properties");
      e.properties.assign(t.begin() + (long)(at + 10 + n), t.begin() + (long)(at + 10 + n + m));
      // The first entry is the root, so its parent number is not looked at. Later entries must
      // name an earlier one, whose full name is then already built; children of entry 0 go without
      // the root's name.
      if (v_.entries.empty()) {
        e.fullName = e.storedName;
      } else if (e.parent >= v_.entries.size()) {
        return (void)Fail("table entry parent");
      } else if (e.parent == 0) {
        e.fullName = e.storedName;
      } else {
        const std::u16string& parent = v_.entries[e.parent].fullName;
        // "A" and "B" make "A\B"; a parent that already ends in a backslash gets no second one.
        e.fullName = parent + (parent.back() == u'\\' ? u"" : u"\\") + e.storedName;
      }
      v_.entries.push_back(e);
      at += 10 + n + m;
    }
  }

 private:
  // Bytes and view are held by reference and must outlive the walker.
  const std::vector<uint8_t>& b_;
  VolumeView& v_;
  uint64_t pos_ = 0;
  uint64_t p_ = 0;
  uint64_t block_ = 0;
  bool grid_ = false;
};

}  // namespace

// A record is its whole size (4 bytes), 4 bytes not looked at here, the name in 16-bit units with
// a closing zero, and the value up to the size. Size 16 with the name "0" leaves bytes 12 to 15 as
// value. The first match wins, and `found` tells an empty value from an absent one.
std::vector<uint8_t> FindProperty(const std::vector<uint8_t>& run, const std::u16string& name, bool* found) {
  if (found != nullptr) *found = false;
  uint64_t at = 0;
  while (at + 10 <= run.size()) {
    const uint32_t size = Get32(run, at);
    // 10 is the least a record needs: 8 bytes and the closing zero of an empty name. A size of 0
    // would keep the loop in place for ever.
    if (size < 10 || at + size > run.size()) break;
    std::u16string recordName;
    uint64_t i = at + 8;
    for (; i + 1 < at + size && Get16(run, i) != 0; i += 2) recordName.push_back((char16_t)Get16(run, i));
    if (recordName == name) {
      if (found != nullptr) *found = true;
      return std::vector<uint8_t>(run.begin() + (long)(i + 2), run.begin() + (long)(at + size));
    }
    at += size;
  }
  return {};
}

VolumeView ReadVolume(const std::vector<uint8_t>& bytes) {
  VolumeView view;
  Walker walker(bytes, view);
  walker.Walk();
  return view;
}

}  // namespace zeltest
