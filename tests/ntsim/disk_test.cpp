// Disk images of a created machine: the MBR bytes, the EBR chain, filled contents and bad images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/opened_machine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text.h"

namespace {

using zeltest::ReadHostBytes;
using zeltest::ScratchFolder;

// Reads a little-endian value; the caller must make sure that four bytes exist at the offset. The
// top byte is cast before the shift because a promoted int of 0x80 or more would be shifted into
// the sign bit.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Works on the default machine that the base fixture opens from the folder m under dir_. Image
// gives the host path of a disk, so tests can compare raw bytes with what the machine reports.
class DefaultMachine : public zeltest::OpenedMachineTest {
 protected:
  std::string Image(int n) const { return dir_ / ("m/disks/PHYSICALDRIVE" + std::to_string(n) + ".img"); }
};

TEST_F(DefaultMachine, MbrHoldsBothPartitionsWithChsAndLba) {
  auto mbr = ReadHostBytes(Image(0), 0, 512);
  ASSERT_EQ(mbr.size(), 512u);
  EXPECT_EQ(mbr[510], 0x55);
  EXPECT_EQ(mbr[511], 0xAA);
  EXPECT_EQ(Le32(mbr, 440), 0x5A454C00u);
  // The CHS bytes are stored as head, sector, cylinder, and sectors count from 1. With 255 heads
  // and 63 sectors, LBA 2048 is 32 * 63 + 32, so head 32, sector 33. LBA 67583 is 4 * 16065 + 52 *
  // 63 + 47, so cylinder 4, head 52, sector 48. The second partition starts right after the first,
  // at 2048 + 65536 = 67584.
  struct {
    size_t entry;
    unsigned char status, type;
    unsigned char chsFirst[3], chsLast[3];
    uint32_t lba, count;
  } expected[] = {
      // LBA 2048 = C/H/S 0/32/33; LBA 67583 = 4/52/48.
      {0, 0x80, 0x07, {32, 33, 0}, {52, 48, 4}, 2048, 65536},
      // LBA 67584 = 4/52/49; LBA 131071 = 8/40/32.
      {1, 0x00, 0x0C, {52, 49, 4}, {40, 32, 8}, 67584, 63488},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.entry);
    // The partition table starts at byte 446 with 16 bytes per entry, so the second entry is at
    // 462.
    size_t at = 446 + 16 * e.entry;
    EXPECT_EQ(mbr[at], e.status);
    EXPECT_EQ(mbr[at + 1], e.chsFirst[0]);
    EXPECT_EQ(mbr[at + 2], e.chsFirst[1]);
    EXPECT_EQ(mbr[at + 3], e.chsFirst[2]);
    EXPECT_EQ(mbr[at + 4], e.type);
    EXPECT_EQ(mbr[at + 5], e.chsLast[0]);
    EXPECT_EQ(mbr[at + 6], e.chsLast[1]);
    EXPECT_EQ(mbr[at + 7], e.chsLast[2]);
    EXPECT_EQ(Le32(mbr, at + 8), e.lba);
    EXPECT_EQ(Le32(mbr, at + 12), e.count);
  }
  for (size_t i = 446 + 32; i < 510; ++i) EXPECT_EQ(mbr[i], 0) << i;  // entries 3 and 4 unused
}

TEST_F(DefaultMachine, PartitionsAreFilledWithRecognisableSectors) {
  // Sector numbers count from the start of the partition, not of the disk; 65535 is the last
  // sector of the first partition on disk 0.
  struct {
    int disk;
    uint32_t partition;
    uint64_t startSector, sector;
  } cases[] = {{0, 1, 2048, 0}, {0, 1, 2048, 65535}, {0, 2, 67584, 0}, {0, 2, 67584, 1234}, {1, 1, 2048, 77}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.disk) + "/" + std::to_string(c.partition) + "/" + std::to_string(c.sector));
    // The image has no header, so a disk sector maps straight to a file offset: sector 1234 of
    // partition 2 is read at (67584 + 1234) * 512.
    auto got = ReadHostBytes(Image(c.disk), (c.startSector + c.sector) * 512, 512);
    std::string text = ntsim::FillSectorText(c.disk, c.partition, c.sector);
    ASSERT_EQ(got.size(), 512u);
    EXPECT_EQ(std::string(got.begin(), got.begin() + text.size()), text);
    std::vector<unsigned char> want(512);
    ntsim::FillSector(c.disk, c.partition, c.sector, want.data());
    EXPECT_EQ(got, want);
    // Almost no zero bytes are allowed, so a filled sector cannot be mistaken for an unwritten one
    // or for a line of text padded with zeros.
    size_t zeros = 0;
    for (unsigned char b : got) zeros += b == 0;
    EXPECT_LT(zeros, 4u);
  }
  EXPECT_EQ(ntsim::FillSectorText(0, 2, 5), "ZELSIM disk 0 partition 2 sector 5\r\n");
  // Outside the partitions the disk stays zero.
  auto gap = ReadHostBytes(Image(0), 512, 512);
  EXPECT_EQ(gap, std::vector<unsigned char>(512, 0));
}

TEST_F(DefaultMachine, LayoutGeometryAndExtentsAgreeWithTheDescription) {
  ntsim::DriveLayout layout;
  std::string error;
  ASSERT_TRUE(ntsim::ReadDriveLayout(Image(0), layout, error)) << error;
  // An MBR contributes four entries even when only two are used; the unused ones stay in the list
  // as not recognized.
  ASSERT_EQ(layout.entries.size(), 4u);
  EXPECT_EQ(layout.entries[0].partitionNumber, 1u);
  EXPECT_EQ(layout.entries[0].startingOffset, 2048u * 512);
  EXPECT_EQ(layout.entries[0].hiddenSectors, 2048u);
  EXPECT_TRUE(layout.entries[0].bootIndicator);
  EXPECT_EQ(layout.entries[1].partitionNumber, 2u);
  EXPECT_EQ(layout.entries[1].partitionLength, 63488u * 512);
  EXPECT_FALSE(layout.entries[2].recognized);

  ntsim::DiskGeometry g = m_->Geometry(0);
  EXPECT_EQ(g.cylinders, 8u);  // 64 MiB / (255 * 63 * 512), rounded down
  EXPECT_EQ(g.tracksPerCylinder, 255u);
  EXPECT_EQ(g.sectorsPerTrack, 63u);
  EXPECT_EQ(g.bytesPerSector, 512u);

  // Starts at a number no volume here uses, so a call that succeeds without setting it is noticed.
  uint32_t disk = 9;
  uint64_t offset = 0, length = 0;
  ASSERT_TRUE(m_->VolumeExtent('d', disk, offset, length));
  EXPECT_EQ(disk, 0u);
  EXPECT_EQ(offset, 67584u * 512);
  EXPECT_EQ(length, 63488u * 512);
  ASSERT_TRUE(m_->VolumeExtent('E', disk, offset, length));
  EXPECT_EQ(disk, 1u);
  EXPECT_FALSE(m_->VolumeExtent('Z', disk, offset, length));
}

// Volume letters are accepted in either case, while the host folders have lower-case names. A
// letter without a volume gives an empty path.
TEST_F(DefaultMachine, VolumeFoldersHoldTheDescribedFiles) {
  EXPECT_EQ(m_->VolumeFolder('C'), m_->Dir() + "/volumes/c");
  EXPECT_EQ(m_->VolumeFolder('e'), m_->Dir() + "/volumes/e");
  EXPECT_EQ(m_->VolumeFolder('Q'), "");
  EXPECT_TRUE(std::filesystem::is_directory(m_->Dir() + "/volumes/c/WINDOWS/system32"));
  EXPECT_EQ(zeltest::ReadHostText(m_->Dir() + "/volumes/c/WINDOWS/system.ini"), "[drivers]\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(m_->Dir() + "/volumes/e"));
}

// The refusal must leave the description file as it was, so its text is compared before and after.
TEST_F(DefaultMachine, CreatingOverAnExistingMachineChangesNothing) {
  std::string before = zeltest::ReadHostText(dir_ / "m/machine.txt");
  std::string error;
  EXPECT_FALSE(ntsim::CreateMachine(dir_ / "m", ntsim::DefaultDescription(), error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_EQ(zeltest::ReadHostText(dir_ / "m/machine.txt"), before);
}

// The extended partition only holds others and gets no number: the primary is 1 and the logical
// ones are 2 and 3, which is why volume F: names partition 3. In the layout, entries 0 to 3 come
// from the MBR, 4 to 7 from the first EBR and 8 to 11 from the second.
TEST(DiskImages, LogicalPartitionsAreChainedThroughExtendedBootRecords) {
  zeltest::ScratchFolder dir;
  ntsim::MachineDesc desc;
  std::string error;
  ASSERT_TRUE(ntsim::ParseDescription("disk 0 size=32MiB\n"
                                      "partition 0 size=4MiB type=0x07 active\n"
                                      "partition 0 size=rest type=0x05 extended\n"
                                      "partition 0 size=8MiB type=0x06 logical\n"
                                      "partition 0 size=rest type=0x07 logical\n"
                                      "volume F: disk=0 partition=3 label=LAST\n",
                                      desc, error))
      << error;
  ASSERT_TRUE(ntsim::CreateMachine(dir / "m", desc, error)) << error;
  ntsim::DriveLayout layout;
  ASSERT_TRUE(ntsim::ReadDriveLayout(dir / "m/disks/PHYSICALDRIVE0.img", layout, error)) << error;
  ASSERT_EQ(layout.entries.size(), 12u);  // the MBR and two EBRs, four entries each
  // These follow the order of the description: primary, extended, then the two logical ones. Their
  // indexes therefore differ from both the layout's indexes and the partition numbers; parts[3] is
  // entries[8], number 3.
  const auto& parts = desc.disks[0].partitions;
  const uint64_t extStart = parts[1].startSector;
  EXPECT_EQ(layout.entries[1].type, 0x05);
  EXPECT_FALSE(layout.entries[1].recognized);
  EXPECT_EQ(layout.entries[4].partitionNumber, 2u);
  EXPECT_EQ(layout.entries[4].startingOffset, parts[2].startSector * 512);
  // Hidden sectors of a logical partition count from its own EBR, and the first EBR is at the
  // start of the extended partition. The starting offset above counts from the start of the disk.
  EXPECT_EQ(layout.entries[4].hiddenSectors, parts[2].startSector - extStart);
  EXPECT_EQ(layout.entries[5].type, 0x05);  // link to the next EBR
  EXPECT_EQ(layout.entries[8].partitionNumber, 3u);
  EXPECT_EQ(layout.entries[8].startingOffset, parts[3].startSector * 512);
  EXPECT_EQ(layout.entries[8].partitionLength, parts[3].sectorCount * 512);
  // The fill line for this partition is 36 characters with its line break, so the 40 bytes read
  // hold it whole. Finding it here shows that partition numbers in the fill text skip the extended
  // one.
  auto first = ReadHostBytes(dir / "m/disks/PHYSICALDRIVE0.img", parts[3].startSector * 512, 40);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 36), ntsim::FillSectorText(0, 3, 0).substr(0, 36));
}

TEST(DiskImages, AShortOrBrokenImageIsReportedClearly) {
  // Each damage targets a different check. Cutting the image to 1 MiB keeps the partition table
  // but ends the file exactly at sector 2048, where the partition begins. Clearing byte 510
  // destroys half of the signature and leaves the size alone.
  struct {
    const char* what;
    std::function<void(const std::string&)> damage;
    const char* message;
  } cases[] = {
      {"truncated", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1 << 20), 0); },
       "shorter than its partition table says"},
      {"no signature",
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "r+b");
         std::fseek(f, 510, SEEK_SET);
         std::fputc(0, f);
         std::fclose(f);
       },
       "no 0x55AA"},
      {"missing", [](const std::string& p) { std::filesystem::remove(p); }, "is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The damage is permanent, so each case builds its own machine.
    zeltest::ScratchFolder dir;
    std::string error;
    ASSERT_TRUE(ntsim::CreateMachine(dir / "m", ntsim::DefaultDescription(), error)) << error;
    // Only the second disk is damaged, so the error has to name disk 1 and not just the first disk
    // checked.
    c.damage(dir / "m/disks/PHYSICALDRIVE1.img");
    EXPECT_FALSE(ntsim::Machine::Open(dir / "m", error));
    EXPECT_NE(error.find("disk 1"), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(DiskImages, ANamedExistingImageIsUsedAsItIsAndChecked) {
  zeltest::ScratchFolder dir;
  std::string error;
  ASSERT_TRUE(ntsim::CreateMachine(dir / "first", ntsim::DefaultDescription(), error)) << error;
  // This was disk 1 of the first machine and becomes disk 0 of the second. The fill text includes
  // the disk number, so refilling the image would change the bytes compared below.
  std::string image = dir / "first/disks/PHYSICALDRIVE1.img";
  auto before = ReadHostBytes(image, 2048 * 512, 4096);

  ntsim::MachineDesc desc;
  ASSERT_TRUE(ntsim::ParseDescription("disk 0 size=64MiB image=\"" + image +
                                          "\"\npartition 0 start=2048 size=rest type=0x07\n"
                                          "volume E: disk=0 partition=1\n",
                                      desc, error))
      << error;
  ASSERT_TRUE(ntsim::CreateMachine(dir / "second", desc, error)) << error;
  EXPECT_EQ(ReadHostBytes(image, 2048 * 512, 4096), before);
  auto m = ntsim::Machine::Open(dir / "second", error);
  ASSERT_TRUE(m) << error;
  // The machine works on the named file itself, not on a copy in its own folder.
  EXPECT_EQ(m->DiskImagePath(0), image);

  // A description that does not match the image's table is refused before anything is made.
  ASSERT_TRUE(ntsim::ParseDescription("disk 0 size=64MiB image=\"" + image +
                                          "\"\npartition 0 start=4096 size=1MiB type=0x07\n",
                                      desc, error))
      << error;
  // The description puts partition 1 at sector 4096, but the image's table has it at 2048.
  EXPECT_FALSE(ntsim::CreateMachine(dir / "third", desc, error));
  EXPECT_NE(error.find("does not hold partition 1"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "third"));
}

}  // namespace
