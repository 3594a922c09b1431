// The sector reader: callback call sequences, failing callbacks, the disk
// file window, and disk files that cannot be read at read time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "platform/ntsim/ntsim.h"
#include "tests/cdfs/cdfs_test_util.h"

using namespace cdfstest;

namespace {

// Checks what CdfsReadSectors does with each source of file data once an image is built. Callback
// files write their open and data calls into a CallLog, which is compared as joined text; disk
// files are followed through the simulated machine's event list and spoiled through its fault
// rules or by changing the host file. Files are added and the image built first, and only then are
// reads made or files damaged, because the layout is fixed by the build. Reading also leaves state
// behind, the file last opened and the count of unread files, and several tests check how long it
// lasts.
std::string Join(const std::vector<std::string>& calls) {
  std::string out;
  for (const std::string& c : calls) out += (out.empty() ? "" : ", ") + c;
  return out;
}

// Root holds callback files A (5000 bytes: sectors 20-22), B (1 byte: 23) and E (empty, no sector).
struct CallbackImage {
  CallbackImage() {
    a.fill = 0xA0;
    b.fill = 0xB0;
    // The 5000 bytes need three sectors, so the whole image has 20 sectors of metadata, 3 for A
    // and 1 for B, the 24 checked below.
    EXPECT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &a, 5000, "A"), 0);
    EXPECT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &b, 1, "B"), 0);
    EXPECT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &e, 0, "E"), 0);
    CdfsBuildImage(image.get());
    EXPECT_EQ(image->TotalSectors, 24u);
  }
  // The status is expected to be 0 in every use, also when a callback fails; a run that ends early
  // shows only in the smaller number of sectors read.
  void Read(uint32_t first, uint32_t count, uint32_t expectRead) {
    std::vector<uint8_t> buffer((size_t)count * CDFS_SECTOR_SIZE);
    ULONG read = 0;
    EXPECT_EQ(CdfsReadSectors(image.get(), first, count, buffer.data(), &read), 0);
    EXPECT_EQ(read, expectRead) << "reading " << first << "+" << count;
  }
  Image image;
  // The image is given the addresses of these logs as callback contexts, so they are kept beside
  // it for as long as it is read.
  CallLog a, b, e;
};

struct SequenceCase {
  const char* what;
  // Each read asks for a range that lies inside the image, so the test expects the full count
  // back.
  std::vector<std::pair<uint32_t, uint32_t>> reads;  // (first, count)
  std::string a, b;
};

TEST(CdfsReader, CallbackCallSequences) {
  // A file is opened when the reader comes to it from another callback file. Reading 20, 23, 21
  // opens A, then B, then A again, while metadata in between or a step backwards within A causes
  // no new open. The open length is the size rounded up to whole sectors: 6144 for the 5000 bytes
  // of A.
  const std::vector<SequenceCase> cases = {
      {"one ascending pass", {{0, 24}}, "open 6144, data 0, data 2048, data 4096", "open 2048, data 0"},
      {"ascending in pieces", {{18, 3}, {21, 1}, {22, 2}}, "open 6144, data 0, data 2048, data 4096",
       "open 2048, data 0"},
      {"metadata between sectors of one file", {{21, 1}, {16, 1}, {22, 1}}, "open 6144, data 2048, data 4096", ""},
      {"back and forth between files", {{20, 1}, {23, 1}, {21, 1}},
       "open 6144, data 0, open 6144, data 2048", "open 2048, data 0"},
      {"descending within a file", {{22, 1}, {20, 1}}, "open 6144, data 4096, data 0", ""},
      {"the same sector twice", {{20, 1}, {20, 1}}, "open 6144, data 0, data 0", ""},
  };
  for (const SequenceCase& c : cases) {
    CallbackImage image;
    for (const auto& [first, count] : c.reads) image.Read(first, count, count);
    EXPECT_EQ(Join(image.a.calls), c.a) << c.what;
    EXPECT_EQ(Join(image.b.calls), c.b) << c.what;
    EXPECT_TRUE(image.e.calls.empty()) << c.what << ": an empty file is never called";
  }
}

TEST(CdfsReader, CallbackBytesGoToTheirSectors) {
  CallbackImage image;
  const std::vector<uint8_t> bytes = ReadAll(image.image.get());
  // Three full sectors are compared although the file has 5000 bytes: what the callback writes
  // into the last sector beyond the size is passed on and not cleared.
  const std::vector<uint8_t> a = CallbackBytes(0xA0, 3 * CDFS_SECTOR_SIZE);
  EXPECT_EQ(0, memcmp(SectorAt(bytes, 20), a.data(), a.size())) << "the whole run, past the size too";
  EXPECT_EQ(SectorAt(bytes, 23)[0], 0xB0);
  // The empty file gets the position after the last run, which here is 24, equal to the sector
  // total and thus outside the image.
  EXPECT_EQ(FindRecord(bytes, "E").lba, 24u);
}

TEST(CdfsReader, FailingCallbackEndsTheRunEarly) {
  struct Case {
    int64_t failAt;  // offset within A
    uint32_t first, count, read;
  };
  // Sectors delivered before the failing one still count. With a failure at offset 4096, a read of
  // 8 from sector 16 returns four sectors of metadata and the first two of A, so 6. The last case
  // stops at sector 19 and never reaches the callback.
  for (const Case& c : std::vector<Case>{{2048, 20, 4, 1}, {0, 20, 4, 0}, {4096, 16, 8, 6}, {0, 0, 20, 20}}) {
    CallbackImage image;
    image.a.failAtOffset = c.failAt;
    image.Read(c.first, c.count, c.read);
  }
}

TEST(CdfsReader, RebuildOpensCallbackFilesAgain) {
  CallbackImage image;
  image.Read(20, 1, 1);
  // Sector 20 belongs to A before and after, so without the rebuild the second read would go on
  // with the open file and log no second open.
  CdfsBuildImage(image.image.get());
  image.Read(20, 1, 1);
  EXPECT_EQ(Join(image.a.calls), "open 6144, data 0, open 6144, data 0");
}

// One ascending pass over a tree of many callback files opens each exactly
// once, just before its first data call, whatever the size of each read.
TEST(CdfsReader, OneAscendingPassOpensEachCallbackFileOnce) {
  // There are 30 files, with i % 10 choosing the size and i % 3 the directory, so every size
  // occurs in every directory. The list mixes empty files with sizes on both sides of a sector's
  // end.
  const std::vector<uint32_t> sizes = {1, 0, 2048, 2049, 70000, 0, 4095, 131072, 3, 1000000};
  for (uint32_t chunk : {1u, 7u, 32u, 1000u}) {
    Image image;
    // The vector has its full length from the start because the address of each element is handed
    // to the image, and growing it would move the elements.
    std::vector<CallLog> logs(sizes.size() * 3);
    for (size_t i = 0; i < logs.size(); i++) {
      const std::string path = std::string(i % 3 == 0 ? "" : i % 3 == 1 ? "sub\\" : "sub\\deeper\\") + "file" +
                               std::to_string(100 + i);
      logs[i].fill = (uint8_t)i;
      ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &logs[i], sizes[i % sizes.size()], path.c_str()), 0);
    }
    CdfsBuildImage(image.get());
    ReadAll(image.get(), chunk);
    for (size_t i = 0; i < logs.size(); i++) {
      const uint32_t size = sizes[i % sizes.size()];
      const uint64_t sectors = (size + CDFS_SECTOR_SIZE - 1) / CDFS_SECTOR_SIZE;
      std::vector<std::string> expected;
      // An empty file has no sectors and must have an empty log, without even an open. For 70000
      // bytes, 35 sectors are expected: an open of 71680 and then 35 data calls.
      if (sectors != 0) expected.push_back("open " + std::to_string(sectors * CDFS_SECTOR_SIZE));
      for (uint64_t s = 0; s < sectors; s++) expected.push_back("data " + std::to_string(s * CDFS_SECTOR_SIZE));
      EXPECT_EQ(logs[i].calls, expected) << "file " << i << ", chunk " << chunk;
    }
  }
}

// ---- disk files ------------------------------------------------------------------

size_t OpensOf(const std::string& name, size_t mark) {
  // The event list grows over the whole run, so callers take its length before a pass and only
  // events from that mark on are counted.
  const std::vector<std::string> opens = ntsim::EventsOfKind("open");
  size_t n = 0;
  for (size_t i = mark; i < opens.size(); i++)
    if (opens[i].find(name) != std::string::npos) n++;
  return n;
}

TEST(CdfsReader, DiskFilesThroughTheWindow) {
  // The sizes are chosen around the 65536-byte window: one that needs four windows, a single byte,
  // exactly one window, one byte more, and an empty file.
  const std::vector<std::pair<std::string, size_t>> files = {
      {"w1.bin", 200000}, {"w2.bin", 1}, {"w3.bin", 65536}, {"w4.bin", 65537}, {"w5.bin", 0}};
  Image image;
  for (const auto& [name, size] : files) {
    WriteDiskFile(name, Pattern(size, (uint32_t)size));
    ASSERT_EQ(CdfsAddFile(image.get(), NtPath(name).c_str(), ("d\\" + name).c_str()), 0);
  }
  CdfsBuildImage(image.get());
  ASSERT_TRUE(image->Built);
  for (uint32_t chunk : {1u, 32u, 5u}) {
    const size_t mark = ntsim::EventsOfKind("open").size();
    const std::vector<uint8_t> bytes = ReadAll(image.get(), chunk);
    for (const auto& [name, size] : files) {
      // The directory was added as "d" but is stored in upper case, so the lookup has to use "D".
      const Record r = FindRecord(bytes, "D\\" + name);
      ASSERT_EQ(r.size, size);
      const std::vector<uint8_t> expected = Pattern(size, (uint32_t)size);
      EXPECT_TRUE(std::vector<uint8_t>(SectorAt(bytes, r.lba), SectorAt(bytes, r.lba) + size) == expected) << name;
      // The outer remainder makes the tail 0 for sizes that fill their last sector, and for the
      // empty file. For 200000 bytes, 1344 are used in the last sector and the other 704 must be
      // zero.
      const size_t tail = (CDFS_SECTOR_SIZE - size % CDFS_SECTOR_SIZE) % CDFS_SECTOR_SIZE;
      for (size_t i = 0; i < tail; i++) ASSERT_EQ(SectorAt(bytes, r.lba)[size + i], 0) << name;
      // One ascending pass opens each file with sectors once (it stays open across calls).
      EXPECT_EQ(OpensOf(name, mark), size == 0 ? 0u : 1u) << name << ", chunk " << chunk;
    }
  }
  EXPECT_EQ(image->UnreadFileCount, 0u);

  // Descending reads give the same bytes.
  const std::vector<uint8_t> ascending = ReadAll(image.get());
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  // The test comes before the decrement, so the loop visits TotalSectors - 1 down to 0 and ends
  // without the unsigned counter passing below zero inside the body.
  for (uint32_t lba = image->TotalSectors; lba-- > 0;) {
    ULONG read = 0;
    ASSERT_EQ(CdfsReadSectors(image.get(), lba, 1, sector.data(), &read), 0);
    ASSERT_EQ(0, memcmp(sector.data(), SectorAt(ascending, lba), CDFS_SECTOR_SIZE)) << lba;
  }
}

// What happens to a disk file between the build and the read.
struct UnreadCase {
  const char* what;
  std::function<void(const std::string& host, const std::string& nt)> spoil;
  size_t goodBytes;  // leading bytes still delivered as the file held them
};

TEST(CdfsReader, UnreadableDiskFilesGiveZerosAndAreCounted) {
  // The windows begin at 0, 65536 and 131072, so a fault in the second one leaves a good part
  // before it and a whole window after it.
  const size_t size = 150000;  // three windows
  // goodBytes follows from where the damage begins. The truncated file ends at 70000, inside the
  // second window, and the bytes of that window up to there must still arrive. The read fault
  // starts at 65536, so just the first window survives.
  const std::vector<UnreadCase> cases = {
      {"deleted", [](const std::string& host, const std::string&) { std::filesystem::remove(host); }, 0},
      {"truncated", [](const std::string& host, const std::string&) { std::filesystem::resize_file(host, 70000); },
       70000},
      {"open fails",
       [](const std::string&, const std::string& nt) {
         std::string error;
         ntsim::FaultRule rule;
         rule.op = ntsim::FaultOp::Open;
         rule.pathGlob = nt;
         rule.status = (int32_t)0xC0000022;
         ASSERT_TRUE(ntsim::AttachedMachine()->SetFaults({rule}, error)) << error;
       },
       0},
      {"reads from the second window fail",
       [](const std::string&, const std::string& nt) {
         std::string error;
         ntsim::FaultRule rule;
         rule.op = ntsim::FaultOp::Read;
         rule.pathGlob = nt;
         rule.hasRange = true;
         rule.rangeBegin = 65536;  // the second and third windows
         rule.rangeEnd = 150000;
         rule.status = (int32_t)0xC000009C;
         ASSERT_TRUE(ntsim::AttachedMachine()->SetFaults({rule}, error)) << error;
       },
       65536},
  };
  for (const UnreadCase& c : cases) {
    const std::string name = "spoiled.bin";
    const std::vector<uint8_t> data = Pattern(size, 77);
    WriteDiskFile(name, data);
    WriteDiskFile("good.bin", Pattern(3000, 78));
    Image image;
    ASSERT_EQ(CdfsAddFile(image.get(), NtPath(name).c_str(), name.c_str()), 0);
    ASSERT_EQ(CdfsAddFile(image.get(), NtPath("good.bin").c_str(), "good.bin"), 0);
    CdfsBuildImage(image.get());
    ASSERT_TRUE(image->Built);
    // The damage is done after the build, so the directory already records 150000 bytes and the
    // reader has to fill that many, whatever is left of the file.
    c.spoil(HostPath(name), NtPath(name));
    // The second pass meets the same failure again; the count must stay at 1 because it counts
    // files and not failed reads.
    for (int pass = 0; pass < 2; pass++) {
      const std::vector<uint8_t> bytes = ReadAll(image.get());
      const Record r = FindRecord(bytes, name);
      ASSERT_EQ(r.size, size) << c.what;
      const uint8_t* got = SectorAt(bytes, r.lba);
      EXPECT_EQ(0, memcmp(got, data.data(), c.goodBytes)) << c.what;
      size_t nonzero = 0;
      for (size_t i = c.goodBytes; i < size; i++) nonzero += got[i] != 0;
      EXPECT_EQ(nonzero, 0u) << c.what << ": the disc write goes on with zeros";
      EXPECT_EQ(image->UnreadFileCount, 1u) << c.what << ", pass " << pass << ": counted once per file";
      // The undamaged file next to it must come through whole, so one failure does not affect the
      // reading of another file.
      const std::vector<uint8_t> good = Pattern(3000, 78);
      EXPECT_EQ(0, memcmp(SectorAt(bytes, FindRecord(bytes, "good.bin").lba), good.data(), good.size())) << c.what;
    }
    std::string error;
    // The rules stay in force on the machine until replaced, so they are cleared before the
    // rebuild and before the next case writes the file again.
    ASSERT_TRUE(ntsim::AttachedMachine()->SetFaults({}, error)) << error;
    CdfsBuildImage(image.get());
    // The truncated file still exists and is simply laid out with its new size, so its count
    // returns to 0. Only the deleted file is still missing and is counted again by the build
    // itself.
    const bool gone = !std::filesystem::exists(HostPath(name));
    EXPECT_EQ(image->UnreadFileCount, gone ? 1u : 0u) << c.what << ": a rebuild counts afresh";
  }
}

TEST(CdfsReader, DiskFileGoneBeforeTheBuildIsListedEmpty) {
  WriteDiskFile("gone.bin", Pattern(5000, 5));
  Image image;
  ASSERT_EQ(CdfsAddFile(image.get(), NtPath("gone.bin").c_str(), "gone.bin"), 0);
  CallLog log;
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &log, 1, "next"), 0);
  std::filesystem::remove(HostPath("gone.bin"));
  CdfsBuildImage(image.get());
  ASSERT_TRUE(image->Built);
  // The count is already 1 before any sector is read, so here the build is what notices the
  // missing file.
  EXPECT_EQ(image->UnreadFileCount, 1u);
  const std::vector<uint8_t> bytes = ReadAll(image.get());
  const Record r = FindRecord(bytes, "gone.bin");
  EXPECT_EQ(r.size, 0u);
  // A file of size 0 takes no sectors, so it shares its start with the callback file that follows.
  EXPECT_EQ(r.lba, FindRecord(bytes, "next").lba);
}

}  // namespace
