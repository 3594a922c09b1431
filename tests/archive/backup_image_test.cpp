// Image backups of a partition and of a whole drive, pulled the way the native program pulls
// them, checked volume by volume and object by object.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/support/engine_reader.h"
#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

// The last progress figure on the screen.
std::string LastProgress(const std::string& screen) {
  // Searching from the end picks the newest figure when the progress line was printed many times.
  // The text found is 12 characters long and the number stands in the 4 before it, so the result
  // is 16 characters, such as " 100% completed ".
  const size_t at = screen.rfind("% completed ");
  // The second test keeps at - 4 from wrapping below zero when fewer than four characters precede
  // the text.
  if (at == std::string::npos || at < 4) return "";
  return screen.substr(at - 4, 4 + 12);
}

// Each grid case gives a block size and a maximum volume size, where a maximum of 0 means no
// limit.
class PartitionImage : public ::testing::TestWithParam<ImageCase> {};

// Pulls one archive, then checks it twice: through the parsed views of CheckArchive and through
// the engine's own reader, both against the bytes of the disk image.
TEST_P(PartitionImage, VolumesCarryThePartitionWhole) {
  const ImageCase c = GetParam();
  const size_t mark = ScreenMark();
  PTQFS_HANDLE h = PartitionBackup(u"SYSTEM");
  ASSERT_NE(h, nullptr);
  h->ulBlockPos = c.blockSize;  // the block size to use, before the grid starts
  const PullResult pulled = PullArchive(h, "img" + std::to_string(c.blockSize) + "_" + std::to_string(c.maxSize), c.maxSize);
  EXPECT_EQ(TQFSClose(h), 0u);
  const ArchiveContents archive = CheckArchive(pulled, c.maxSize, c.blockSize);
  ASSERT_FALSE(archive.views.empty());

  const VolumeView& first = archive.views[0];
  // Entry 0 is the root and entry 1 the partition; the checks below index entry 1, so a wrong
  // count has to end the test here.
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_EQ(first.entries[1].fullName, u"C:");
  const Bytes info = EntryInfo(first.entries[1]);
  EXPECT_EQ(InfoField(info, 0), 3u);
  EXPECT_EQ(InfoSize(info), kPartitionSize);
  uint32_t kinds;
  // The header view begins at the "TQFS" signature, so its offset 4 is offset 10 of the volume,
  // which the layout test reads as 2 as well.
  memcpy(&kinds, &first.header[4], 4);
  EXPECT_EQ(kinds, 2u);

  EXPECT_EQ(archive.starts.at(1), 1);
  EXPECT_EQ(archive.ends.at(1), 1);
  const Bytes source = ImageBytes(0, kPartitionOffset, kPartitionSize);
  ASSERT_EQ(archive.data.at(1).size(), source.size());
  // Comparing inside EXPECT_TRUE makes a mismatch print the message instead of the contents of the
  // two vectors.
  EXPECT_TRUE(archive.data.at(1) == source) << "the partition's bytes come back whole";
  EngineReadBack back = ReadBackWithEngine(pulled.volumes);
  EXPECT_EQ(back.status, 0u);
  EXPECT_TRUE(back.data[1] == source) << "the engine's framing reader reads the same bytes";
  // A fill that a volume end cut is not continued: the next volume holds just another end record.
  EXPECT_FALSE(back.endStates.empty());
  for (uint32_t state : back.endStates) EXPECT_EQ(state, 0x70u);

  // Each volume's table carries the volume numbers known when that volume began.
  size_t startVolume = 0, endVolume = 0;
  // Volumes are numbered from 1, so 0 stays free to mean that no such record was seen. State 0x228
  // starts the object and 0x428 ends it.
  for (size_t k = 0; k < archive.views.size(); k++) {
    for (const DataRecord& r : archive.views[k].records) {
      if (r.state == 0x228) startVolume = k + 1;
      if (r.state == 0x428) endVolume = k + 1;
    }
  }
  EXPECT_EQ(startVolume, 1u);
  for (size_t k = 0; k < archive.views.size(); k++) {
    const Bytes volumeInfo = EntryInfo(archive.views[k].entries[1]);
    // A table is written ahead of its volume's records, so a number first shows up one volume
    // later. With the start in volume 1 and the end in volume 3, table 1 holds 0 and 0, and tables
    // 2 and 3 hold 1 and 0.
    EXPECT_EQ(InfoField(volumeInfo, 56), k + 1 > startVolume ? startVolume : 0u) << "first volume, table " << k + 1;
    EXPECT_EQ(InfoField(volumeInfo, 60), k + 1 > endVolume ? endVolume : 0u) << "last volume, table " << k + 1;
  }

  uint32_t midPayload = 0, continued = 0;
  for (const VolumeView& v : archive.views) {
    midPayload += v.midPayloadSyncs;
    for (const DataRecord& r : v.records) continued += (r.state & 0x4000u) ? 1 : 0;
  }
  // Only small block sizes are held to this, and only a size limit can cut records; the other
  // cases may count zero.
  if (c.blockSize != 0 && c.blockSize < 20000) { EXPECT_GT(midPayload, 0u) << "boundaries fell inside payloads"; }
  if (c.maxSize != 0) { EXPECT_GT(continued, 0u) << "volume ends cut data records"; }
  const VolumeView& last = archive.views.back();
  if (c.maxSize == 0) {
    EXPECT_FALSE(last.zeroFill) << "no fill without a maximum size";
  } else if (!last.records.empty()) {
    EXPECT_TRUE(last.zeroFill) << "a size-limited volume with data ends with the zero fill";
  }
  const std::string screen = ScreenSince(mark);
  EXPECT_EQ(LastProgress(screen), " 100% completed ");
  EXPECT_EQ(screen.find("pos > maxLen"), std::string::npos);
  EXPECT_NE(screen.find("\n\rBackup in progress...\n\r"), std::string::npos);
  EXPECT_NE(screen.find("\n\rBackup creation completed successfully.\n\r"), std::string::npos);
  if (c.maxSize != 0) { EXPECT_GT(archive.views.size(), 2u) << "small volumes: the archive spans several"; }
  RemoveVolumes(pulled);
}

INSTANTIATE_TEST_SUITE_P(Grid, PartitionImage, ::testing::ValuesIn(kImageGrid));

TEST(PartitionImageLayout, FirstVolumeBytesStandWhereTheFormatSays) {
  PTQFS_HANDLE h = PartitionBackup(u"SYSTEM");
  ASSERT_NE(h, nullptr);
  // The limit of 1 MiB given here is expected again at offset 80.
  const PullResult pulled = PullArchive(h, "layout", 1024 * 1024);
  TQFSClose(h);
  ASSERT_FALSE(pulled.volumes.empty());
  const Bytes& v = pulled.volumes[0];
  // Many of the offsets, such as 10 and 22, are not multiples of 4, so the value is copied out
  // instead of read through a cast pointer.
  auto u32 = [&](size_t at) { uint32_t x; memcpy(&x, &v[at], 4); return x; };
  auto u16 = [&](size_t at) { return (uint32_t)(v[at] | v[at + 1] << 8); };
  // A frame is a 4-byte state, a 2-byte payload length and the payload. Here the length is 0x28,
  // so the next frame begins at 6 + 40 = 46; that one's 0x24 bytes run from 52 to 88, where the
  // table's frame begins.
  const Bytes headerStart = {0x21, 0, 0, 0, 0x28, 0};
  EXPECT_TRUE(Bytes(v.begin(), v.begin() + 6) == headerStart);
  EXPECT_EQ(memcmp(&v[6], "TQFS", 4), 0);
  EXPECT_EQ(u32(10), 2u);
  EXPECT_EQ(u32(22), 1u);
  EXPECT_EQ(u32(26), 0u);
  EXPECT_EQ(u32(30), 1u);
  EXPECT_EQ(u32(34), 1u);
  const Bytes propsStart = {0x23, 0, 0, 0, 0x24, 0};
  EXPECT_TRUE(Bytes(v.begin() + 46, v.begin() + 52) == propsStart);
  EXPECT_EQ(u32(52), 16u);
  EXPECT_EQ(u32(56), 0x12u);
  EXPECT_EQ(u32(64), 0x2000000u);
  EXPECT_EQ(u32(68), 20u);
  EXPECT_EQ(u32(80), 1024u * 1024);
  EXPECT_EQ(u32(84), 0u);
  EXPECT_EQ(u32(88), 0x24u);
  const uint32_t label = 12;  // "SYSTEM" in UTF-16
  // The table's payload starts at 94 and ends where the first object record starts: 668 + 12 =
  // 680, so its length is 586.
  EXPECT_EQ(u16(92), (668 + label) - 94);
  // Root entry.
  EXPECT_EQ(u32(94), 0u);
  EXPECT_EQ(u16(98), 2u);
  EXPECT_EQ(u16(100), 0x5Cu);
  // The 84 bytes counted here begin at 106, which puts the partition entry at 190.
  EXPECT_EQ(u32(102), 84u);
  EXPECT_EQ(u32(106), 84u);
  EXPECT_EQ(u32(110), 0x12u);
  EXPECT_EQ(u32(118), 12u) << "root kind";
  EXPECT_EQ(u32(122), 0x10u) << "root attributes";
  // Partition entry.
  EXPECT_EQ(u32(190), 0u);
  EXPECT_EQ(u16(194), 4u);
  EXPECT_EQ(u16(196), 'C');
  EXPECT_EQ(u16(198), ':');
  // This size covers the fixed 84 bytes and both property records: 84 + 358 + 34 = 476, counted
  // from 204, which ends at 680 with the table.
  EXPECT_EQ(u32(200), 84u + 358u + 22u + label);
  EXPECT_EQ(u32(204), 84u);
  EXPECT_EQ(u32(216), 3u) << "partition kind";
  uint64_t size;
  memcpy(&size, &v[256], 8);
  EXPECT_EQ(size, kPartitionSize);
  // The fixed part ends at 204 + 84 = 288. This record takes 358 bytes, so the Label record
  // follows at 646.
  EXPECT_EQ(u32(288), 10u + 20u + 328u) << "VolumeInfo record size";
  EXPECT_EQ(u32(292), 2u);
  // The name "Label" with its terminator fills 654 to 665, the value starts at 666, and its own
  // terminator at 678 closes the record at 680.
  EXPECT_EQ(u32(646), 22u + label) << "Label record size";
  EXPECT_EQ(u32(650), 1u);
  EXPECT_EQ(u16(654), 'L');
  EXPECT_EQ(u16(666), 'S');
  EXPECT_EQ(u16(666 + label), 0u);
  // State 0x228, low byte first, then the object number 1 at byte 6.
  const Bytes objectStart = {0x28, 0x02, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(Bytes(v.begin() + 668 + label, v.begin() + 678 + label) == objectStart);
  RemoveVolumes(pulled);
}

TEST(DriveImage, WholeDriveToItsLastByteAcrossVolumes) {
  const size_t mark = ScreenMark();
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  // The last check reads the progress figure from the screen, so progress is switched on before
  // the pull.
  TQFSShowProgress(h, TRUE);
  UNICODE_STRING name = Counted(u"PHYSICALDRIVE0");
  ASSERT_EQ(TQFSAddObject(h, &name), 0u);
  const Bytes driveInfo(72, 0xA5);  // the program's drive record; the engine stores it as given
  UNICODE_STRING driveInfoName = Counted(u"DriveInfo");
  // The property is set once the object has been added, and is looked for below on that object's
  // entry.
  ASSERT_EQ(TQFSSetBinaryProperty(h, &driveInfoName, driveInfo.data(), (ULONG)driveInfo.size(), FALSE), 0u);
  // A volume of 2 MiB is not a whole number of these blocks, so block and volume ends do not
  // coincide at the first volume's limit.
  h->ulBlockPos = 300000;
  const uint64_t maxSize = 2 * 1024 * 1024;
  const PullResult pulled = PullArchive(h, "drive0", maxSize);
  TQFSClose(h);
  const ArchiveContents archive = CheckArchive(pulled, maxSize, 300000);
  ASSERT_FALSE(archive.views.empty());
  const VolumeView& first = archive.views[0];
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_EQ(first.entries[1].fullName, u"PHYSICALDRIVE0");
  const Bytes info = EntryInfo(first.entries[1]);
  EXPECT_EQ(InfoField(info, 0), 33u);
  EXPECT_EQ(InfoSize(info), kDriveSize);
  EXPECT_TRUE(FindProperty(first.entries[1].properties, u"DriveInfo") == driveInfo);
  uint32_t kinds;
  memcpy(&kinds, &first.header[4], 4);
  EXPECT_EQ(kinds, 4u);
  // The source starts at offset 0 of the disk, so the bytes outside the partitions must come back
  // too.
  const Bytes source = ImageBytes(0, 0, kDriveSize);
  ASSERT_EQ(archive.data.at(1).size(), source.size());
  EXPECT_TRUE(archive.data.at(1) == source);
  EXPECT_TRUE(ReadBackWithEngine(pulled.volumes).data[1] == source);
  EXPECT_GT(archive.views.size(), 2u);
  EXPECT_EQ(LastProgress(ScreenSince(mark)), " 100% completed ");
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
