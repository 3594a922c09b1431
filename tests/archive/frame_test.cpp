// The framing writer and reader on small streams: record headers cut by block boundaries, sync
// headers inside payloads, fragments, the volume limit and the writer's and reader's refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/archive_test_util.h"
#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

// Runs the framing writer and reader over small in-memory streams and compares exact bytes. Writer
// puts a backup handle at a chosen phase and block position, the engine's write calls fill its
// output ring, and Output takes the bytes out. Reader plays such bytes, or hand-built ones, back
// through ReadMemory; it must start at the writer's block position, or it would look for sync
// headers in the wrong places. The headers compared are a little-endian 32-bit state and 16-bit
// size, followed in the data phase by a 32-bit object index.
Bytes U16(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
Bytes Output(PTQFS_HANDLE h) {
  Bytes out(h->OutRing.ulUsed);
  ULONG taken = 0;
  TQFSRingTake(&h->OutRing, out.data(), (ULONG)out.size(), &taken);
  return out;
}

// A backup handle in the given phase with its block grid at pos of a block of size bytes.
struct Writer {
  PTQFS_HANDLE h;
  Writer(ULONG state, ULONG blockSize, ULONG blockPos) : h(TQFSCreate()) {
    h->ulState = state;
    h->ulBlockSize = blockSize;
    h->ulBlockPos = blockPos;
    // Zero means no volume limit; tests that need one set it after construction.
    h->llMaxFileSize = 0;
  }
  ~Writer() { TQFSClose(h); }
};

// Writes one data record the way the data step frames a block.
TQFS_STATUS WriteDataRecord(PTQFS_HANDLE h, const Bytes& payload) {
  // Both flags must be set before the header is written, because the state goes into it: with the
  // data phase's 0x8 and the 0x20 the writer adds, the header reads 0x3028.
  h->ulState |= TQFS_FLAG_BLOCK_READY | TQFS_FLAG_HEADER_PENDING;
  TQFS_STATUS s = TQFSWriteRecordHeader(h, (ULONG)payload.size());
  if (s != 0) return s;
  // Swapping the pending flag here makes a sync header that cuts the payload carry 0x5008 instead
  // of 0x3028, which tells it from one that replaces a cut record header.
  h->ulState = (h->ulState & ~TQFS_FLAG_HEADER_PENDING) | TQFS_FLAG_PAYLOAD_PENDING;
  s = TQFSWriteBytes(h, payload.data(), (ULONG)payload.size(), nullptr);
  // The flags are dropped even when the payload write failed; a failed header returns earlier with
  // them still set.
  h->ulState &= ~(TQFS_FLAG_PAYLOAD_PENDING | TQFS_FLAG_BLOCK_READY);
  return s;
}

struct MemoryVolume {
  Bytes bytes;
  size_t at = 0;
};
TQFS_STATUS ReadMemory(PVOID context, ULONG, PVOID buffer, ULONG length, PULONG done) {
  MemoryVolume* v = (MemoryVolume*)context;
  // The position never passes the end, so the subtraction cannot wrap. Once everything is consumed
  // n is 0, and the call still succeeds, like the default callback at the end of a file.
  const size_t n = std::min<size_t>(length, v->bytes.size() - v->at);
  memcpy(buffer, v->bytes.data() + v->at, n);
  v->at += n;
  *done = (ULONG)n;
  return 0;
}

// A reader handle over bytes, in the given phase and at the given place of its block grid.
struct Reader {
  TQFS_HANDLE h{};
  MemoryVolume volume;
  Reader(const Bytes& bytes, ULONG state, ULONG blockSize, ULONG blockPos) {
    volume.bytes = bytes;
    h.ulMode = TQFS_MODE_RESTORE;
    h.ulState = state;
    h.ulBlockSize = blockSize;
    h.ulBlockPos = blockPos;
    h.pfnVolume = ReadMemory;
    // This points into the Reader itself, so a Reader must not be copied or moved while its handle
    // is in use.
    h.pVolumeContext = &volume;
    TQFSRingReserve(&h.WorkRing2, TQFS_WORK_RING_SIZE);
  }
  ~Reader() {
    // The handle is a plain member rather than one from TQFSCreate, so its rings are freed one by
    // one here.
    TQFSRingFree(&h.InRing);
    TQFSRingFree(&h.WorkRing2);
  }
};

const Bytes kPayload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

TEST(FrameWriter, BoundaryInsideARecordHeaderVoidsItsFirstBytes) {
  // Only 2 of the header's 10 bytes fit before the boundary at 100. The whole header is then
  // written at the start of the next block, so the position ends at 10 + 20 = 30.
  Writer w(TQFS_PHASE_DATA, 100, 98);
  w.h->ulFileInd = 5;
  ASSERT_EQ(WriteDataRecord(w.h, kPayload), 0u);
  const Bytes sync = Cat({U32(0x3028), U16(20), U32(5)});
  EXPECT_EQ(Output(w.h), Cat({{0x28, 0x30}, sync, kPayload})) << "two void bytes, the sync header as the record header";
  EXPECT_EQ(w.h->ulBlockPos, 30u);

  // Starting at the same 98, the reader has to drop the two void bytes and take state, index and
  // size from the header behind the boundary.
  Reader r(Cat({{0x28, 0x30}, sync, kPayload}), TQFS_PHASE_DATA, 100, 98);
  ASSERT_EQ(TQFSReadRecordHeader(&r.h), 0u);
  EXPECT_EQ(r.h.ulState, 0x3028u);
  EXPECT_EQ(r.h.ulFileInd, 5u);
  EXPECT_EQ(r.h.ushlWriteSize, 20u);
  Bytes back(20);
  ASSERT_EQ(TQFSReadBytes(&r.h, back.data(), 20, nullptr), 0u);
  EXPECT_EQ(back, kPayload);
}

TEST(FrameWriter, BoundaryInsideAPayloadRepeatsStateAndRest) {
  // The header takes the block from 85 to 95 and 5 payload bytes fill it to 100. The sync header
  // then repeats the object index and gives the 15 bytes still to come.
  Writer w(TQFS_PHASE_DATA, 100, 85);
  w.h->ulFileInd = 2;
  ASSERT_EQ(WriteDataRecord(w.h, kPayload), 0u);
  const Bytes head = Cat({U32(0x3028), U16(20), U32(2)});
  const Bytes sync = Cat({U32(0x5008), U16(15), U32(2)});
  const Bytes expected = Cat({head, Bytes(kPayload.begin(), kPayload.begin() + 5), sync, Bytes(kPayload.begin() + 5, kPayload.end())});
  EXPECT_EQ(Output(w.h), expected);

  Reader r(expected, TQFS_PHASE_DATA, 100, 85);
  ASSERT_EQ(TQFSReadRecordHeader(&r.h), 0u);
  // Inside a fragment nothing is read: only the current state is compared.
  EXPECT_EQ(TQFSExpectRecordIfNeeded(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_BLOCK_READY), 0u);
  EXPECT_EQ(TQFSExpectRecordIfNeeded(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_OBJECT_END), TQFS_STATUS_EXPECTED_MISMATCH);
  EXPECT_EQ(TQFSReadRecordHeader(&r.h), TQFS_STATUS_UNFINISHED_READ) << "the fragment still has bytes to come";
  Bytes back(20);
  ULONG got = 0;
  ASSERT_EQ(TQFSReadBytes(&r.h, back.data(), 20, &got), 0u);
  EXPECT_EQ(got, 20u);
  EXPECT_EQ(back, kPayload);
  EXPECT_EQ(r.h.ushlWriteSize, 0u);
}

TEST(FrameReader, SyncInsideAPayloadMustRepeatWhereTheStreamStands) {
  const Bytes head = Cat({U32(0x3028), U16(20), U32(2)});
  const Bytes firstBytes(kPayload.begin(), kPayload.begin() + 5), rest(kPayload.begin() + 5, kPayload.end());
  // The first case is the correct sync header; each of the others changes one field of it. Five of
  // 20 bytes precede the boundary, so only a rest of 15 fits.
  const struct {
    Bytes sync;
    TQFS_STATUS status;
  } cases[] = {
      {Cat({U32(0x5008), U16(15), U32(2)}), 0},
      {Cat({U32(0x5008), U16(15), U32(3)}), TQFS_STATUS_INVALID_STATE},  // another object
      {Cat({U32(0x5008), U16(14), U32(2)}), TQFS_STATUS_INVALID_STATE},  // another rest
      {Cat({U32(0x5808), U16(15), U32(2)}), TQFS_STATUS_INVALID_STATE},  // another kind of record
  };
  for (const auto& c : cases) {
    Reader r(Cat({head, firstBytes, c.sync, rest}), TQFS_PHASE_DATA, 100, 85);
    ASSERT_EQ(TQFSReadRecordHeader(&r.h), 0u);
    const size_t mark = ScreenMark();
    Bytes back(20);
    EXPECT_EQ(TQFSReadBytes(&r.h, back.data(), 20, nullptr), c.status);
    if (c.status == 0) {
      EXPECT_EQ(back, kPayload);
      EXPECT_EQ(r.h.ulState, 0x3028u) << "the reader keeps the record's own state";
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test
      // that leaves the printed state value open.
      EXPECT_EQ(ScreenSince(mark).rfind("\n\rTQFS entered into invalid state (7)!!!! ulState=0x", 0), 0u);
    }
  }
}

TEST(FrameReader, AHeaderPushedBackAtABoundaryIsReadAgainWhole) {
  // The record header ends exactly at a block boundary; the payload's sync header follows it.
  Writer w(TQFS_PHASE_DATA, 100, 90);
  w.h->ulFileInd = 4;
  ASSERT_EQ(WriteDataRecord(w.h, kPayload), 0u);
  const Bytes stream = Output(w.h);
  ASSERT_EQ(stream, Cat({U32(0x3028), U16(20), U32(4), U32(0x5008), U16(20), U32(4), kPayload}));

  Reader r(stream, TQFS_PHASE_DATA, 100, 90);
  EXPECT_EQ(TQFSExpectRecord(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_OBJECT_START), TQFS_STATUS_EXPECTED_MISMATCH);
  // The position still counts the pushed-back header as read. Reading it again must not advance
  // the position a second time or look for a sync header in front of it; the payload's own sync
  // header and 20 bytes then bring it to 30.
  EXPECT_EQ(r.h.ulBlockPos, 100u);
  ASSERT_EQ(TQFSExpectRecord(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_BLOCK_READY), 0u);
  EXPECT_EQ(r.h.ushlWriteSize, 20u);
  Bytes back(20);
  ASSERT_EQ(TQFSReadBytes(&r.h, back.data(), 20, nullptr), 0u);
  EXPECT_EQ(back, kPayload) << "the sync header behind the boundary is not taken for payload";
  EXPECT_EQ(r.h.ulBlockPos, 30u);
}

struct FragmentCase {
  ULONG length;
  Bytes headers;  // every header of the record, in order, with the payload bytes between them zero
  std::vector<ULONG> pieces;
};

class FrameFragments : public ::testing::TestWithParam<FragmentCase> {};

// A 16-bit size cannot hold 65536, so a full fragment is stored as 0: 70000 bytes become sizes 0
// and 4464. Bit 0x10000 is set in each header that another fragment follows, and 0x20 only in the
// record's first header.
TEST_P(FrameFragments, LongRecordsAreCutAt64KiB) {
  const FragmentCase c = GetParam();
  // The block of 0x2000000 bytes is far longer than the records, so no sync header mixes with the
  // fragment headers.
  Writer w(TQFS_PHASE_MFS, 0x2000000, 0);
  ASSERT_EQ(TQFSWriteRecordHeader(w.h, c.length), 0u);
  // With a null source the writer emits zeros, which the expected pieces below rely on.
  ASSERT_EQ(TQFSWriteBytes(w.h, nullptr, c.length, nullptr), 0u);
  const Bytes out = Output(w.h);
  Bytes expected;
  for (size_t i = 0; i < c.pieces.size(); i++) {
    // Outside the data phase a header has no object index, so each one is a 6-byte slice.
    expected.insert(expected.end(), c.headers.begin() + 6 * i, c.headers.begin() + 6 * (i + 1));
    expected.insert(expected.end(), c.pieces[i], 0);
  }
  EXPECT_EQ(out, expected);
  EXPECT_EQ(w.h->ulRecordLeft, 0u);

  Reader r(out, TQFS_PHASE_MFS, 0x2000000, 0);
  ASSERT_EQ(TQFSReadRecordHeader(&r.h), 0u);
  // Filled with ones, so the zeros compared below must have come from the stream.
  Bytes back(c.length, 1);
  EXPECT_EQ(TQFSReadBytes(&r.h, back.data(), c.length, nullptr), 0u) << "the reader joins the fragments";
  EXPECT_EQ(back, Bytes(c.length, 0));
  EXPECT_EQ(TQFSReadBytes(&r.h, back.data(), 1, nullptr), TQFS_STATUS_UNEXPECTED_READ) << "past the record's end";
}

INSTANTIATE_TEST_SUITE_P(
    Records, FrameFragments,
    ::testing::Values(FragmentCase{65536, Cat({U32(0x24), U16(0)}), {65536}},
                      FragmentCase{70000, Cat({U32(0x10024), U16(0), U32(0x4), U16(4464)}), {65536, 4464}},
                      FragmentCase{131072 + 1, Cat({U32(0x10024), U16(0), U32(0x10004), U16(0), U32(0x4), U16(1)}),
                                   {65536, 65536, 1}}));

TEST(FrameWriter, RefusesWritesOutsideARecord) {
  Writer w(TQFS_PHASE_DATA, 0x2000000, 0);
  const UCHAR byte = 1;
  EXPECT_EQ(TQFSWriteBytes(w.h, &byte, 1, nullptr), TQFS_STATUS_UNEXPECTED_WRITE) << "no record open";
  ASSERT_EQ(TQFSWriteRecordHeader(w.h, 4), 0u);
  EXPECT_EQ(TQFSWriteRecordHeader(w.h, 4), TQFS_STATUS_UNFINISHED_WRITE) << "the fragment still has bytes to come";
  TQFS_RING ring{};
  TQFSRingAppend(&ring, &byte, 1);
  // The ring holds one byte, so a request for 2 is refused and the byte stays for the next call.
  EXPECT_EQ(TQFSWriteFromRing(w.h, &ring, 2), TQFS_STATUS_IO_BUFFER_CORRUPT);
  EXPECT_EQ(TQFSWriteFromRing(w.h, &ring, 1), 0u);
  EXPECT_EQ(ring.ulUsed, 0u);
  TQFSRingFree(&ring);
  // One of the record's 4 bytes has been written, so 3 are left and a request for 4 runs past the
  // end.
  EXPECT_EQ(TQFSWriteBytes(w.h, nullptr, 4, nullptr), TQFS_STATUS_UNEXPECTED_WRITE) << "past the record";
}

TEST(FrameWriter, VolumeFullBefore256DataBytesFails) {
  Writer w(TQFS_PHASE_DATA, 0x2000000, 0);
  // After the 10-byte header only 90 payload bytes fit, fewer than 256, so the write fails and no
  // next volume is chained.
  w.h->llMaxFileSize = 100;
  const Bytes payload(200, 7);
  EXPECT_EQ(WriteDataRecord(w.h, payload), TQFS_STATUS_MAX_SIZE_TOO_SMALL);
  EXPECT_EQ(w.h->llCurBkSize, 100);
  EXPECT_EQ(w.h->pNextVolume, nullptr);
}

TEST(FrameWriter, VolumeFullChainsTheNextVolume) {
  Writer w(TQFS_PHASE_DATA, 0x2000000, 0);
  // Here 290 payload bytes fit after the header, enough to go on in another volume. The status
  // then signals a volume change, with 110 bytes still owed to the open record.
  w.h->llMaxFileSize = 300;
  const Bytes payload(400, 7);
  EXPECT_EQ(WriteDataRecord(w.h, payload), TQFS_STATUS_MAX_FILE_SIZE);
  EXPECT_EQ(w.h->llCurBkSize, 300);
  ASSERT_NE(w.h->pNextVolume, nullptr);
  EXPECT_EQ(w.h->Header.ulFileNum, 2u);
  EXPECT_EQ(w.h->pNextVolume->Header.ulFileNum, 2u);
  EXPECT_EQ(w.h->pNextVolume->ulState, 0x41u);
  EXPECT_TRUE(w.h->pNextVolume->ulMode & TQFS_MODE_WAITING);
  EXPECT_EQ(w.h->ulRecordLeft, 400u - (300u - 10u)) << "the rest of the payload waits for the next volume";
}

TEST(FrameReader, HeaderOfALowerPhaseIsRefused) {
  const size_t mark = ScreenMark();
  // State 0x21 belongs to phase 1, below the data phase's 0x8. The refusal must leave the handle's
  // state as it was.
  Reader r(Cat({U32(0x21), U16(40)}), TQFS_PHASE_DATA, 0, 0);
  EXPECT_EQ(TQFSReadRecordHeader(&r.h), TQFS_STATUS_INVALID_STATE);
  EXPECT_NE(ScreenSince(mark).find("\n\rTQFS entered into invalid state (1)!!!! ulState=0x8, newState=0x21\n\r"),
            std::string::npos);
  EXPECT_EQ(r.h.ulState, 0x8u);
}

TEST(FrameReader, ExpectRecordKeepsOrPushesBack) {
  const Bytes stream = Cat({U32(0x228), U16(0), U32(3), U32(0x428), U16(0), U32(3)});
  Reader r(stream, TQFS_PHASE_DATA, 0, 0);
  // The wrong expectation comes first on purpose: the next call can succeed only if all 10 header
  // bytes were given back.
  EXPECT_EQ(TQFSExpectRecord(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_OBJECT_END), TQFS_STATUS_EXPECTED_MISMATCH);
  EXPECT_EQ(r.h.ulState, 0x8u) << "state restored";
  EXPECT_EQ(r.h.UnReadSize, 10u) << "the header is pushed back";
  EXPECT_EQ(TQFSExpectRecord(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_OBJECT_START), 0u);
  EXPECT_EQ(r.h.ulFileInd, 3u);
  // Size 0 means 65536 in a full fragment's header but no payload here, so the size field alone
  // cannot tell the two apart.
  EXPECT_EQ(r.h.ushlWriteSize, 0u) << "an object start record is empty";
  EXPECT_EQ(TQFSExpectRecord(&r.h, TQFS_PHASE_DATA | TQFS_FLAG_OBJECT_END), 0u);
  EXPECT_EQ(TQFSExpectRecord(&r.h, TQFS_PHASE_END), TQFS_STATUS_EXPECTED_MISMATCH) << "end of the data: nothing kept";
}

// The end phase on a size-limited volume: the end record, the fill and the boundary header.
struct EndCase {
  ULONG blockPos;     // of a 200-byte block
  LONGLONG maxSize;
  Bytes expected;
};

class EndPhase : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndPhase, EndRecordFillAndBoundaryHeader) {
  const EndCase c = GetParam();
  Writer w(TQFS_PHASE_END | TQFS_FLAG_NOT_STARTED, 200, c.blockPos);
  w.h->llMaxFileSize = c.maxSize;
  w.h->llVolDataSize = 1000;
  // One step may do only part of the phase, so it is repeated until the done flag appears. The cap
  // of 10 turns a phase that never finishes into a failed check instead of a hang.
  for (int steps = 0; steps < 10 && (w.h->ulState & TQFS_FLAG_DONE) == 0; steps++)
    ASSERT_EQ(TQFSBackupEndStep(w.h), 0u);
  EXPECT_TRUE(w.h->ulState & TQFS_FLAG_DONE);
  EXPECT_EQ(Output(w.h), c.expected);
}

// State 0x70 and size 0, without an object index, make six bytes.
const Bytes kEnd = {0x70, 0, 0, 0, 0, 0};

// From 100 the end record reaches 106, leaving 94 zeros to the boundary at 200. From 198 two void
// bytes come first, the record then ends at 6 in the next block, and 194 zeros follow. From 200
// the record itself already stands at the start of a block.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndPhase,
    ::testing::Values(EndCase{100, 0, kEnd},                                     // no limit: the end record only
                      EndCase{100, 1 << 20, Cat({kEnd, Bytes(94, 0), kEnd})},    // zeros to the boundary, 0x70 there
                      EndCase{194, 1 << 20, Cat({kEnd, kEnd})},                  // ends on the boundary: 0x70 there
                      EndCase{200, 1 << 20, kEnd},                               // starts on it: nothing follows
                      EndCase{198, 1 << 20, Cat({{0x70, 0}, kEnd, Bytes(194, 0), kEnd})}));  // cut by the boundary

}  // namespace
}  // namespace archive_test
