// The image layout: sector maps of small trees, descriptors, boot catalog,
// path table against directory order, record placement and the 32-bit limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "tests/cdfs/cdfs_test_util.h"

using namespace cdfstest;

namespace {

// Builds small trees in memory, lays them out with CdfsBuildImage, reads every sector back and
// compares the bytes with offsets worked out by hand. A test goes through the same steps: add
// files or a boot image to an Image, build, check Built where a build may be refused, then read
// sectors and decode fields with the Le and Be helpers. Adding comes before building, and a later
// build lays the same tree out again. Most trees use a callback that delivers zeros, because
// placement depends on sizes and names and not on content.
BOOLEAN Zeros(PVOID, PVOID buffer, ULONGLONG, ULONGLONG) {
  if (buffer != nullptr) memset(buffer, 0, CDFS_SECTOR_SIZE);
  return TRUE;
}

// One run of the extent map as "first+count kind" (kind m, f or c).
std::string Runs(const CdfsInfo* info, uint32_t from) {
  // Kind is used as an index into "mfc", so 0 prints m, 1 prints f and 2 prints c. An extent at 26
  // with two sectors of kind 1 prints as "26+2f ", with a blank after the last run too, which the
  // expected strings must also carry.
  std::string out;
  for (uint32_t i = from; i < info->ExtentCount; i++) {
    const CdfsExtent& e = info->Extents[i];
    out += std::to_string(e.StartLba) + "+" + std::to_string(e.SectorCount) + "mfc"[e.Kind] + " ";
  }
  return out;
}

// The expected runs leave out the sixteen system area extents, which the test checks on their own.
// total is the sector count of the whole image, so it equals the end of the last run: "30+1c"
// gives 31.
struct MapCase {
  const char* what;
  std::function<void(CdfsInfo*)> setup;
  std::string runsAfterSystemArea;  // the runs from sector 16 on
  uint32_t total;
};

TEST(CdfsLayout, SectorMapsOfSmallTrees) {
  // Static storage lets the lambdas below name these buffers without a capture.
  static std::vector<uint8_t> boot1(CDFS_SECTOR_SIZE, 0xB1), boot3(3 * CDFS_SECTOR_SIZE, 0xB3);
  WriteDiskFile("y.bin", Pattern(2049, 3));
  WriteDiskFile("e.bin", {});
  WriteDiskFile("a.bin", Pattern(100, 4));
  WriteDiskFile("b.bin", Pattern(4096, 5));
  // An empty tree needs 20 sectors: 16 of system area, two descriptors, the path table and the
  // root directory. A boot image adds its own sectors plus two more, the boot record, which
  // stretches the descriptor run to "16+3m", and the catalog at 19. One boot sector therefore
  // gives 23 in total and three give 25.
  const std::vector<MapCase> cases = {
      {"empty tree", [](CdfsInfo*) {}, "16+2m 18+1m 19+1m ", 20},
      {"empty tree, one boot sector",
       [](CdfsInfo* i) { ASSERT_EQ(CdfsSetBootImage(i, boot1.data(), 1), 0); },
       "16+3m 19+1m 20+1m 21+1m 22+1m ", 23},
      {"empty tree, three boot sectors",
       [](CdfsInfo* i) { ASSERT_EQ(CdfsSetBootImage(i, boot3.data(), 3), 0); },
       "16+3m 19+1m 20+3m 23+1m 24+1m ", 25},
      {"directories in pre-order, disk files before callback files, directory by directory",
       [](CdfsInfo* i) {
         // The callback file z.cb is added first but is expected at 28, behind all disk files, so
         // the order of the calls does not decide the placement. Its 3000 bytes take two sectors.
         // The empty e.bin still gets an extent of count 0, at the same start as y.bin.
         ASSERT_EQ(CdfsAddCallbackFile(i, Zeros, nullptr, 3000, "z.cb"), 0);
         ASSERT_EQ(CdfsAddFile(i, NtPath("y.bin").c_str(), "y.bin"), 0);
         ASSERT_EQ(CdfsAddFile(i, NtPath("e.bin").c_str(), "e.bin"), 0);
         ASSERT_EQ(CdfsAddFile(i, NtPath("a.bin").c_str(), "A\\a.bin"), 0);
         ASSERT_EQ(CdfsAddCallbackFile(i, Zeros, nullptr, 1, "A\\C\\c.cb"), 0);
         ASSERT_EQ(CdfsAddFile(i, NtPath("b.bin").c_str(), "B\\b.bin"), 0);
       },
       // path table; root, A, A\C, B; e.bin (empty), y.bin, a.bin, b.bin; z.cb, c.cb
       "16+2m 18+1m 19+1m 20+1m 21+1m 22+1m 23+0f 23+2f 25+1f 26+2f 28+2c 30+1c ", 31},
  };
  for (const MapCase& c : cases) {
    Image image;
    c.setup(image.get());
    // CdfsBuildImage's outcome is taken from Built; nothing below is meaningful unless it is set.
    CdfsBuildImage(image.get());
    ASSERT_TRUE(image->Built) << c.what;
    EXPECT_EQ(image->TotalSectors, c.total) << c.what;
    ASSERT_GE(image->ExtentCount, 16u);
    // The system area is expected as sixteen extents of one sector each, all pointing at the same
    // ZeroSector buffer, so extent index and sector number agree here and the runs of interest
    // begin at index 16.
    for (uint32_t i = 0; i < 16; i++) {
      EXPECT_EQ(image->Extents[i].StartLba, i);
      EXPECT_EQ(image->Extents[i].SectorCount, 1u);
      EXPECT_EQ(image->Extents[i].Data, image->ZeroSector);
    }
    EXPECT_EQ(Runs(image.get(), 16), c.runsAfterSystemArea) << c.what;
    const std::vector<uint8_t> bytes = ReadAll(image.get());
    for (size_t i = 0; i < 16 * CDFS_SECTOR_SIZE; i++) ASSERT_EQ(bytes[i], 0) << c.what;
    const uint8_t* pvd = SectorAt(bytes, 16);
    // The total is stored twice, little-endian at offset 80 and big-endian at 84, and both copies
    // must agree with TotalSectors.
    EXPECT_EQ(Le32(pvd + 80), c.total);
    EXPECT_EQ(Be32(pvd + 84), c.total);
  }
}

TEST(CdfsLayout, EmptyTreeDescriptors) {
  Image image;
  CdfsSetVolumeLabel(image.get(), "Backup1");
  CdfsBuildImage(image.get());
  const std::vector<uint8_t> bytes = ReadAll(image.get());
  const uint8_t* pvd = SectorAt(bytes, 16);
  const std::string spaces128(128, ' ');
  struct Field {
    uint32_t offset;
    std::string value;
  };
  // Values holding zero bytes are built with an explicit length, since a plain literal would end
  // at the first zero. The entry at 190 covers 4 * 128 + 111 = 623 bytes and so reaches offset
  // 812, directly before the dates at 813.
  const std::vector<Field> fields = {
      {0, std::string("\1CD001\1\0", 8)},
      {8, std::string(32, ' ')},
      {40, "Backup1" + std::string(25, ' ')},
      {72, std::string(8, '\0')},
      {80, std::string("\x14\0\0\0\0\0\0\x14", 8)},                  // 20 sectors, both orders
      {120, std::string("\1\0\0\1\1\0\0\1\0\x08\x08\0", 12)},        // set size, sequence, block size
      {132, std::string("\x0a\0\0\0\0\0\0\x0a", 8)},                // path table size 10, both orders
      {140, std::string("\x12\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)},  // type L at 18; no other tables
      {190, spaces128 + spaces128 + spaces128 + spaces128 + std::string(111, ' ')},
      {847, std::string("0000000000000000\0", 17) + std::string("0000000000000000\0", 17)},
      {881, std::string("\1\0", 2)},
  };
  for (const Field& f : fields)
    EXPECT_EQ(std::string((const char*)pvd + f.offset, f.value.size()), f.value) << "offset " << f.offset;
  // Root record: a copy of the root's "." record, at 19 with 2048 bytes.
  const uint8_t* root = pvd + 156;
  EXPECT_EQ(root[0], 34);
  EXPECT_EQ(Le32(root + 2), 19u);
  EXPECT_EQ(Be32(root + 6), 19u);
  EXPECT_EQ(Le32(root + 10), 2048u);
  EXPECT_EQ(root[25], 2);
  // The comparison covers all 34 bytes, so the recording date and the flags must match as well as
  // the fields checked above.
  EXPECT_EQ(0, memcmp(root, SectorAt(bytes, 19), 34));
  // The two dates: digits of a UTC time, "00" hundredths, offset 0.
  const std::string created((const char*)pvd + 813, 17);
  EXPECT_EQ(created, std::string((const char*)pvd + 830, 17));
  for (int i = 0; i < 16; i++) EXPECT_TRUE(isdigit((unsigned char)created[i])) << created;
  // Characters 14 and 15 are the hundredths; the 17th byte is a binary zone offset and not a
  // digit, which is why the loop above stops at 16.
  EXPECT_EQ(created.substr(14, 3), std::string("00\0", 3));
  // Terminator.
  EXPECT_EQ(std::string((const char*)SectorAt(bytes, 17), 8), std::string("\xff" "CD001\1\0", 8));
  // Path table: the root alone.
  EXPECT_EQ(std::string((const char*)SectorAt(bytes, 18), 10), std::string("\1\0\x13\0\0\0\1\0\0\0", 10));
  // Root record area: "." and ".." both describe the root.
  const std::vector<Record> records = Records(SectorAt(bytes, 19), 2048);
  ASSERT_EQ(records.size(), 2u);
  for (const Record& r : records) {
    EXPECT_EQ(r.length, 34u);
    EXPECT_EQ(r.lba, 19u);
    EXPECT_EQ(r.size, 2048u);
    EXPECT_EQ(r.flags, 2);
  }
  EXPECT_EQ(records[0].name, std::string("\0", 1));
  EXPECT_EQ(records[1].name, std::string("\1", 1));
}

TEST(CdfsLayout, BootRecordAndCatalog) {
  // 16383 is the largest count whose catalog entry fits: 16383 * 4 = 65532, while 16384 * 4 =
  // 65536 would no longer go into the 16-bit field.
  for (uint32_t sectors : {1u, 3u, 16383u}) {
    std::vector<uint8_t> boot = Pattern(sectors * CDFS_SECTOR_SIZE, sectors);
    Image image;
    ASSERT_EQ(CdfsSetBootImage(image.get(), boot.data(), sectors), 0);
    CdfsBuildImage(image.get());
    const std::vector<uint8_t> bytes = ReadAll(image.get());
    const uint8_t* record = SectorAt(bytes, 17);
    EXPECT_EQ(std::string((const char*)record, 7), std::string("\0CD001\1", 7));
    EXPECT_EQ(std::string((const char*)record + 7, 24), std::string("EL TORITO SPECIFICATION\0", 24));
    EXPECT_EQ(Le32(record + 71), 19u);
    // The literal is split after \xff because a hex escape takes every hex digit that follows, and
    // C, D, 0 and 1 are all hex digits. The terminator is at 18 here, since the boot record has
    // taken 17.
    EXPECT_EQ(std::string((const char*)SectorAt(bytes, 18), 7), std::string("\xff" "CD001\1", 7));

    const uint8_t* catalog = SectorAt(bytes, 19);
    EXPECT_EQ(catalog[0], 1);
    EXPECT_EQ(catalog[1], 0);
    EXPECT_EQ(std::string((const char*)catalog + 4, 24), std::string("NATIVE CDFS GENERATOR\0\0\0", 24));
    EXPECT_EQ(catalog[30], 0x55);
    EXPECT_EQ(catalog[31], 0xAA);
    // The sixteen little-endian words of the validation entry must add up to 0 modulo 65536.
    // Without the checksum word they give 0x33F92, and 0x3F92 + 0xC06E = 0x10000, which is where
    // the value checked below comes from.
    uint32_t sum = 0;
    for (int i = 0; i < 32; i += 2) sum += Le16(catalog + i);
    EXPECT_EQ(sum & 0xFFFF, 0u);
    EXPECT_EQ(Le16(catalog + 28), 0xC06Eu) << "the fixed validation entry has one checksum";
    EXPECT_EQ(catalog[32], 0x88);
    EXPECT_EQ(catalog[33], 0);
    EXPECT_EQ(Le16(catalog + 34), 0u);
    EXPECT_EQ(catalog[36], 0);
    // El Torito counts the load size in 512-byte units, four to each CD sector.
    EXPECT_EQ(Le16(catalog + 38), sectors * 4);
    EXPECT_EQ(Le32(catalog + 40), 20u);
    for (uint32_t i = 44; i < CDFS_SECTOR_SIZE; i++) ASSERT_EQ(catalog[i], 0) << i;
    EXPECT_EQ(0, memcmp(SectorAt(bytes, 20), boot.data(), boot.size()));
    EXPECT_EQ(Le32(SectorAt(bytes, 16) + 140), 20 + sectors) << "path table after the boot image";
  }
}

TEST(CdfsLayout, PathTableIsLevelOrderDirectoriesArePreOrder) {
  Image image;
  // The directories are never added on their own; they come into being from the paths. The files
  // have size 0 and so take no sectors, which leaves the directories as the last thing in the
  // image.
  for (const char* path : {"B\\f", "A\\C\\f", "A\\D\\E\\f", "A\\f"})
    ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 0, path), 0);
  CdfsBuildImage(image.get());
  const std::vector<uint8_t> bytes = ReadAll(image.get());
  const uint8_t* pvd = SectorAt(bytes, 16);
  const uint32_t tableBytes = Le32(pvd + 132);
  const uint8_t* table = SectorAt(bytes, Le32(pvd + 140));
  // Placement (pre-order): root, A, C, D, E, B.
  const std::map<std::string, uint32_t> lba = {{"\\", 19}, {"A", 20}, {"C", 21}, {"D", 22}, {"E", 23}, {"B", 24}};
  const std::vector<std::pair<std::string, uint32_t>> placed = {
      {"A", 20}, {"A\\C", 21}, {"A\\D", 22}, {"A\\D\\E", 23}, {"B", 24}};
  // These positions come from walking the directory records, so the two orders are checked through
  // separate structures: B is third in the path table but last on the disc.
  for (const auto& [path, at] : placed) EXPECT_EQ(FindRecord(bytes, path).lba, at) << path;
  // Path table (by depth, then parents' order, then name): root 1, A 2, B 3, C 4, D 5, E 6.
  struct Row {
    std::string name;
    uint32_t parent;
  };
  // A parent is a 1-based row number in this same table. E has parent 5 because D is the fifth
  // row, and the root names itself.
  const std::vector<Row> rows = {{std::string("\0", 1), 1}, {"A", 1}, {"B", 1}, {"C", 2}, {"D", 2}, {"E", 5}};
  uint32_t at = 0;
  for (const Row& row : rows) {
    const uint8_t* r = table + at;
    const std::string name((const char*)r + 8, r[0]);
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(Le32(r + 2), lba.at(row.name[0] ? row.name : "\\")) << row.name;
    EXPECT_EQ(Le16(r + 6), row.parent) << row.name;
    // A row is 8 bytes plus the name, padded to an even length. Each name here has one byte, so a
    // row takes 8 + 1 + 1 = 10 bytes and six rows make the 60 checked below.
    at += 8 + r[0] + (r[0] & 1);
  }
  EXPECT_EQ(at, tableBytes);
  EXPECT_EQ(tableBytes, 60u);
  EXPECT_EQ(Be32(pvd + 136), tableBytes);
}

TEST(CdfsLayout, PathTableOfTheWorkedExample) {
  Image image;
  for (const char* path : {"A\\C\\x", "B\\y"}) ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, path), 0);
  CdfsBuildImage(image.get());
  const std::vector<uint8_t> bytes = ReadAll(image.get());
  EXPECT_EQ(Le32(SectorAt(bytes, 16) + 132), 40u);
  const std::string table((const char*)SectorAt(bytes, 18), 40);
  // root at 19, A at 20, C at 21 (pre-order), B at 22.
  EXPECT_EQ(table, std::string("\1\0\x13\0\0\0\1\0\0\0"
                               "\1\0\x14\0\0\0\1\0A\0"
                               "\1\0\x16\0\0\0\1\0B\0"
                               "\1\0\x15\0\0\0\2\0C\0",
                               40));
  // Subdirectory records: ".." names the parent.
  const std::vector<Record> c = Records(SectorAt(bytes, 21), 2048);
  // The three records are ".", ".." and x. File data follows the last directory at 22, so x is
  // expected at 23 and y, from the later directory B, at 24.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].lba, 21u);
  EXPECT_EQ(c[1].lba, 20u);
  EXPECT_EQ(c[2].name, "x");
  EXPECT_EQ(c[2].lba, 23u);
  EXPECT_EQ(FindRecord(bytes, "B\\y").lba, 24u);
  EXPECT_EQ(c[2].size, 1u);
  EXPECT_EQ(c[2].flags, 0);
}

TEST(CdfsLayout, RecordLengthsAndSectorBoundaries) {
  struct Case {
    uint32_t nameLength;
    uint32_t recordLength;
  };
  // A record takes 33 bytes plus the name, rounded up to an even number: 10 characters give 43 and
  // so 44, and 11 give 44 exactly. With 221 characters the record has 254 bytes; one more would
  // need 256, beyond what the one-byte length field holds.
  for (const Case& c : std::vector<Case>{{1, 34}, {2, 36}, {10, 44}, {11, 44}, {220, 254}, {221, 254}}) {
    Image image;
    ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, std::string(c.nameLength, 'q').c_str()), 0);
    CdfsBuildImage(image.get());
    const std::vector<uint8_t> bytes = ReadAll(image.get());
    const std::vector<Record> records = Records(SectorAt(bytes, 19), 2048);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].length, c.recordLength) << c.nameLength;
    // The "." and ".." records of 34 bytes each come first, so the first named record starts at
    // 68.
    EXPECT_EQ(records[2].offset, 68u);
    EXPECT_EQ(SectorAt(bytes, 19)[68 + 28], 1) << "volume sequence number";
    EXPECT_EQ(Be16(SectorAt(bytes, 19) + 68 + 30), 1u);
  }

  // 45 records of 44 bytes end exactly at the sector's end; the 46th opens the next sector.
  for (uint32_t count : {45u, 46u}) {
    Image image;
    for (uint32_t i = 0; i < count; i++)
      ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, ("name" + std::to_string(100000 + i)).c_str()), 0);
    CdfsBuildImage(image.get());
    // Nodes[1] is the root directory, and its Size grows in whole sectors: 68 + 45 * 44 = 2048
    // fills one exactly, and one more record makes it 4096.
    EXPECT_EQ(image->Nodes[1].Size, count == 45 ? 2048u : 4096u);
    const std::vector<uint8_t> bytes = ReadAll(image.get());
    const std::vector<Record> records = Records(SectorAt(bytes, 19), image->Nodes[1].Size);
    ASSERT_EQ(records.size(), count + 2);
    // Index 46 is the 45th file, as "." and ".." take indexes 0 and 1.
    EXPECT_EQ(records[46].offset + records[46].length, 2048u);
    // With 45 files there is no record 47, so the index is used only in the other round.
    if (count == 46) {
      EXPECT_EQ(records[47].offset, 2048u);
    }
    EXPECT_EQ(Le32(SectorAt(bytes, 19) + 10), image->Nodes[1].Size) << "the root's '.' record";
  }

  // A record that would cross a boundary moves to the next sector; the gap stays zero.
  Image image;
  for (uint32_t i = 0; i < 45; i++)
    ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, ("b" + std::to_string(10000000 + i)).c_str()), 0);
  // 42-byte records ("b" and 8 digits): 68 + 45 * 42 = 1958; the 46th, of 44 bytes, ends at 2001
  // and fits; the 47th (2002 + 54 > 2048) moves.
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, "c123456789"), 0);
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, "d1234567890123456789"), 0);
  CdfsBuildImage(image.get());
  const std::vector<uint8_t> bytes = ReadAll(image.get());
  const std::vector<Record> records = Records(SectorAt(bytes, 19), image->Nodes[1].Size);
  // The records are "." and "..", 45 names starting with b, then the c and d names at indexes 47
  // and 48.
  ASSERT_EQ(records.size(), 49u);
  EXPECT_EQ(records[47].offset, 68u + 45 * 42);
  EXPECT_EQ(records[47].length, 44u);
  EXPECT_EQ(records[48].offset, 2048u);
  EXPECT_EQ(records[48].length, 54u);
  // The gap runs from 2002 to 2047. A reader of the directory takes a zero length byte to mean
  // that the next record starts in the following sector.
  for (uint32_t i = 68 + 45 * 42 + 44; i < 2048; i++) EXPECT_EQ(SectorAt(bytes, 19)[i], 0) << i;
}

TEST(CdfsLayout, FileSizesAndSectorCounts) {
  struct Case {
    uint32_t size;
    uint32_t sectors;
  };
  // The sizes lie on both sides of a sector's end and of 64 KiB, which is 32 sectors.
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2048, 1}, {2049, 2}, {65536, 32}, {65537, 33}}) {
    WriteDiskFile("sized.bin", Pattern(c.size, c.size));
    for (bool callback : {false, true}) {
      Image image;
      if (callback) {
        ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, c.size, "f"), 0);
      } else {
        ASSERT_EQ(CdfsAddFile(image.get(), NtPath("sized.bin").c_str(), "f"), 0);
      }
      // The name g sorts after f, and disk files precede callback files, so this one-byte file
      // lies directly behind f in both variants and shows where the run of f ends.
      ASSERT_EQ(CdfsAddCallbackFile(image.get(), Zeros, nullptr, 1, "g"), 0);
      CdfsBuildImage(image.get());
      EXPECT_EQ(image->TotalSectors, 20u + c.sectors + 1) << c.size;
      const std::vector<uint8_t> bytes = ReadAll(image.get());
      const Record f = FindRecord(bytes, "f");
      EXPECT_EQ(f.size, c.size);
      EXPECT_EQ(f.lba, 20u) << "an empty file holds the sector where the next run starts";
      EXPECT_EQ(FindRecord(bytes, "g").lba, 20u + c.sectors);
    }
  }
}

TEST(CdfsLayout, RebuildGivesTheSameImageApartFromDates) {
  WriteDiskFile("same.bin", Pattern(5000, 9));
  std::vector<uint8_t> boot(CDFS_SECTOR_SIZE, 0x90);
  Image image;
  ASSERT_EQ(CdfsSetBootImage(image.get(), boot.data(), 1), 0);
  ASSERT_EQ(CdfsAddFile(image.get(), NtPath("same.bin").c_str(), "x\\same.bin"), 0);
  CallLog log;
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &log, 3000, "x\\y\\cb"), 0);
  CdfsBuildImage(image.get());
  // The two full reads use pieces of 5 and 7 sectors, so the comparison also shows that the piece
  // size does not change the bytes.
  std::vector<uint8_t> first = ReadAll(image.get(), 5);
  // Reads in between leave read state behind; the rebuild resets it.
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  ULONG read = 0;
  // The image has 30 sectors: same.bin at 25 to 27 and cb at 28 and 29. This reads sector 27, so a
  // disk file is the last thing read before the rebuild.
  ASSERT_EQ(CdfsReadSectors(image.get(), image->TotalSectors - 3, 1, sector.data(), &read), 0);
  CdfsBuildImage(image.get());
  std::vector<uint8_t> second = ReadAll(image.get(), 7);
  ASSERT_EQ(first.size(), second.size());
  // The 34 bytes at 813 of the volume descriptor are its two 17-byte dates, which may differ
  // between builds. Every other byte is compared as it stands.
  for (size_t i = 16 * CDFS_SECTOR_SIZE + 813; i < 16 * CDFS_SECTOR_SIZE + 847; i++) second[i] = first[i];
  EXPECT_EQ(first, second);
}

TEST(CdfsLayout, ReadsAtTheEndOfTheImage) {
  Image image;
  CdfsBuildImage(image.get());
  struct Case {
    uint32_t first, count;
    uint32_t status, read;
  };
  // The empty image has 20 sectors. A range that starts inside is cut at the end and still
  // succeeds, a count of 0 succeeds with nothing read, and a start at or past the end fails. In
  // the last case first + count would wrap to 0 in 32 bits, and it must still be refused.
  const std::vector<Case> cases = {
      {19, 5, 0, 1}, {0, 20, 0, 20}, {0, 25, 0, 20}, {10, 0, 0, 0}, {20, 1, 0xC0000004u, 0}, {0xFFFFFFFFu, 1, 0xC0000004u, 0}};
  for (const Case& c : cases) {
    // At least one sector is allocated so that the buffer pointer is usable when the count is 0.
    std::vector<uint8_t> big((size_t)std::max(c.count, 1u) * CDFS_SECTOR_SIZE);
    // Starting from 99 shows that the call sets the count itself, even when it fails.
    ULONG read = 99;
    EXPECT_EQ((uint32_t)CdfsReadSectors(image.get(), c.first, c.count, big.data(), &read), c.status) << c.first;
    EXPECT_EQ(read, c.read) << c.first << " " << c.count;
  }
}

TEST(CdfsLimits, SectorTotalBeyondThirtyTwoBitsIsRefused) {
  // Each callback file of 0xFFFFFFFF bytes takes 2^21 sectors: 2048 of them pass 2^32.
  for (uint32_t files : {2047u, 2048u}) {
    Image image;
    CallLog log;
    for (uint32_t i = 0; i < files; i++)
      ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &log, 0xFFFFFFFFu, ("f" + std::to_string(10000 + i)).c_str()), 0);
    CdfsBuildImage(image.get());
    std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
    ULONG read = 0;
    if (files == 2047) {
      ASSERT_TRUE(image->Built);
      const uint64_t total = image->TotalSectors;
      // The 19 sectors before the root are the system area, two descriptors and the path table.
      // The rest is the root's own sectors and 2^21 for each file.
      EXPECT_EQ(total, 19u + image->Nodes[1].Size / CDFS_SECTOR_SIZE + 2047ull * 2048 * 1024);
      ASSERT_EQ(CdfsReadSectors(image.get(), (ULONG)(total - 1), 1, sector.data(), &read), 0);
      EXPECT_EQ(read, 1u);
      // The log is shared by all files, so two calls mean that only the last file was opened. The
      // open length is the size rounded up to 2^32 bytes, and the last data offset is 4294965248;
      // the length no longer fits in 32 bits.
      ASSERT_EQ(log.calls.size(), 2u);
      EXPECT_EQ(log.calls[0], "open " + std::to_string(2048ull * 2048 * 1024));
      EXPECT_EQ(log.calls[1], "data " + std::to_string((2048ull * 1024 - 1) * 2048));
    } else {
      EXPECT_FALSE(image->Built);
      EXPECT_EQ((uint32_t)CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0xC0000006u);
    }
  }
}

TEST(CdfsLimits, DiskFileGrownToFourGibibytesStopsTheBuild) {
  WriteDiskFile("grows.bin", Pattern(10, 1));
  Image image;
  ASSERT_EQ(CdfsAddFile(image.get(), NtPath("grows.bin").c_str(), "grows.bin"), 0);
  // The file is small when it is added and grows afterwards, so the size that counts is the one
  // found by the build. 0x100000000 is one more than the 32-bit size field of a directory record
  // can hold.
  std::filesystem::resize_file(HostPath("grows.bin"), 0x100000000ull);
  CdfsBuildImage(image.get());
  EXPECT_FALSE(image->Built);
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  ULONG read = 0;
  EXPECT_EQ((uint32_t)CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0xC0000006u);
  std::filesystem::resize_file(HostPath("grows.bin"), 10);
  // A refused build leaves the tree usable: once the file is small again, the same image builds
  // without adding anything anew.
  CdfsBuildImage(image.get());
  EXPECT_TRUE(image->Built);
  std::filesystem::remove(HostPath("grows.bin"));
}

}  // namespace
