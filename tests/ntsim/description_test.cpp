// The machine description: the default, round trips, layouts and malformed input.
#include <gtest/gtest.h>

#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/recorder.h"

namespace {

using ntsim::MachineDesc;

// Puts the built-in text through the ordinary parser and checks the layout that other tests take
// for granted, such as the sector numbers in the show and device tests.
TEST(Description, DefaultMachineHasTheThreeVolumes) {
  MachineDesc d;
  std::string error;
  ASSERT_TRUE(ntsim::ParseDescription(ntsim::DefaultDescriptionText(), d, error)) << error;
  // Sizes are asserted before elements are used, because indexing past the end of a vector is
  // undefined and could crash the test instead of failing it.
  ASSERT_EQ(d.disks.size(), 2u);
  EXPECT_EQ(d.disks[0].sizeBytes, 64u << 20);
  EXPECT_EQ(d.disks[1].sizeBytes, 64u << 20);
  ASSERT_EQ(d.disks[0].partitions.size(), 2u);
  const auto& c = d.disks[0].partitions[0];
  const auto& dd = d.disks[0].partitions[1];
  EXPECT_EQ(c.startSector, 2048u);
  EXPECT_EQ(c.sectorCount * 512, 32u << 20);
  EXPECT_TRUE(c.active);
  // The partitions leave no gap: 2048 + 65536 = 67584 is both the end of the first and the start
  // of the second.
  EXPECT_EQ(dd.startSector, c.startSector + c.sectorCount);
  EXPECT_EQ(dd.startSector + dd.sectorCount, 131072u);  // "the rest" of the disk
  EXPECT_EQ(dd.type, 0x0C);
  ASSERT_EQ(d.volumes.size(), 4u);  // the three disk volumes, then the recorder's CD-ROM drive F:
  EXPECT_EQ(d.volumes[3].kind, ntsim::VolumeKind::CdRom);
  struct {
    char letter;
    const char* label;
    const char* fs;
    uint32_t disk, partition;
  } expected[] = {{'C', "SYSTEM", "NTFS", 0, 1}, {'D', "DATA", "FAT32", 0, 2}, {'E', "BACKUP", "NTFS", 1, 1}};
  // Covers the three disk volumes. The fourth is the CD-ROM drive, which was checked by its kind
  // above.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].letter);
    EXPECT_EQ(d.volumes[i].letter, expected[i].letter);
    EXPECT_EQ(d.volumes[i].label, expected[i].label);
    EXPECT_EQ(d.volumes[i].fileSystem, expected[i].fs);
    EXPECT_EQ(d.volumes[i].disk, expected[i].disk);
    EXPECT_EQ(d.volumes[i].partition, expected[i].partition);
    // Free space must be above zero and no more than the volume's total.
    EXPECT_GT(d.volumes[i].freeClusters, 0u);
    EXPECT_LE(d.volumes[i].freeClusters, d.volumes[i].totalClusters);
  }
  // 32 MiB in clusters of 4096 bytes is 8192 clusters.
  EXPECT_EQ(d.volumes[0].totalClusters, (32u << 20) / 4096);
  ASSERT_EQ(d.registry.size(), 2u);  // BootExecute, then the install folder ZelmoranDir
  EXPECT_EQ(d.registry[1].name, "ZelmoranDir");
  // Registry data is held as encoded bytes, so the expected string goes through the encoder before
  // the comparison.
  EXPECT_EQ(d.registry[1].data, ntsim::EncodeRegSz("C:\\ZELMORAN"));
  EXPECT_EQ(d.registry[0].name, "BootExecute");
  EXPECT_EQ(d.registry[0].type, ntsim::kRegMultiSz);
  EXPECT_EQ(d.registry[0].data, ntsim::EncodeRegMultiSz({"autocheck autochk *"}));
  EXPECT_EQ(d.registry[0].key, "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager");
  ASSERT_TRUE(d.startTime.has_value());
  // Counted in units of 100 nanoseconds from the start of 1601, the Windows file time.
  EXPECT_EQ(*d.startTime, 133497846000000000LL);  // 2024-01-15 09:30:00 UTC
}

// The text uses many kinds of line, with quoting, "rest" sizes and left-out settings. Formatted
// text need not look like the input, so the round trip compares the first formatted text with the
// one obtained by parsing and formatting it again.
TEST(Description, FormatThenParseGivesTheSameMachine) {
  const std::string text =
      "start 2001-02-03 04:05:06\n"
      "disk 0 size=128MiB signature=0x12345678\n"
      "partition 0 size=16MiB type=0x07 active\n"
      "partition 0 size=rest type=0x0F extended\n"
      "partition 0 size=8MiB type=0x06 logical\n"
      "partition 0 size=rest type=0x0B logical\n"
      "disk 3 size=8MiB fill=no image=\"/tmp/some where/disk3.img\"\n"
      "partition 3 start=63 size=rest type=0x01\n"
      "volume C: disk=0 partition=1 label=\"MY SYSTEM\" fs=NTFS serial=0xAABBCCDD cluster=16 free=100\n"
      "volume G: disk=0 partition=3 label=LOG fs=FAT32\n"
      "volume R: ramdisk size=4MiB label=RAM\n"
      "volume S: subst target=shared\n"
      "volume X: cdrom label=DISC\n"
      "key HKLM\\SOFTWARE\\Zelmoran\n"
      "value HKLM\\SOFTWARE\\Zelmoran ZelmoranDir REG_SZ \"C:\\Program Files\\Zelmoran\"\n"
      "value HKLM\\SOFTWARE\\Zelmoran Count REG_DWORD 42\n"
      "value HKLM\\SOFTWARE\\Zelmoran Blob REG_BINARY 00ff10\n"
      "value HKLM\\SOFTWARE\\Zelmoran Odd hex(11) 0102\n"
      "value HKLM\\SOFTWARE\\Zelmoran \"Say \"\"hi\"\"\" REG_MULTI_SZ one \"two words\"\n"
      "folder C:\\WINDOWS\n"
      "file C:\\WINDOWS\\a.txt \"hello\"\n"
      "fault write \"\\??\\E:\\Backup Data.001.xbk\" nth=3 status=STATUS_DISK_FULL\n";
  MachineDesc first, second;
  std::string error;
  ASSERT_TRUE(ntsim::ParseDescription(text, first, error)) << error;
  std::string formatted = ntsim::FormatDescription(first);
  ASSERT_TRUE(ntsim::ParseDescription(formatted, second, error)) << error << "\n" << formatted;
  // Equal texts would not reveal a setting misread on the first parse, so the checks that follow
  // look at the parsed values themselves.
  EXPECT_EQ(ntsim::FormatDescription(second), formatted);

  // Extended and logical partitions: containers get no number, the logical ones follow the primaries.
  const auto& parts = first.disks[0].partitions;
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].number, 1u);
  EXPECT_EQ(parts[1].number, 0u);
  EXPECT_EQ(parts[2].number, 2u);
  EXPECT_EQ(parts[3].number, 3u);
  EXPECT_EQ(parts[2].startSector, parts[1].startSector + 2048);  // its EBR sits at the extended start
  // "rest" for a logical partition means the rest of its extended partition, so both must end at
  // the same sector.
  EXPECT_EQ(parts[3].startSector + parts[3].sectorCount, parts[1].startSector + parts[1].sectorCount);
  EXPECT_EQ(first.volumes[0].label, "MY SYSTEM");
  EXPECT_EQ(first.volumes[0].freeClusters, 100u);
  // disks is indexed by position, not by disk number: the second disk described is number 3. The
  // quotes keep the space inside the path.
  EXPECT_EQ(first.disks[1].imagePath, "/tmp/some where/disk3.img");
  // Five value lines give five entries. The bare key line above them adds none.
  ASSERT_EQ(first.registry.size(), 5u);
  // Inside quotes, a doubled quote stands for one quote character.
  EXPECT_EQ(first.registry[4].name, "Say \"hi\"");
  EXPECT_EQ(first.registry[4].data, ntsim::EncodeRegMultiSz({"one", "two words"}));
  // The number in hex(11) is decimal: it gives type 11, not 0x11, which would be 17.
  EXPECT_EQ(first.registry[3].type, 11u);
  ASSERT_EQ(first.faults.size(), 1u);
  EXPECT_EQ(first.faults[0].pathGlob, "\\??\\E:\\Backup Data.001.xbk");
}

// One row of the refusal table. The message may stop before the variable tail of the error,
// because only the beginning is compared.
struct BadDescription {
  const char* text;
  const char* message;  // the whole error begins with it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadDescription. It makes a failing row show its message instead of the raw bytes of two
// pointers.
void PrintTo(const BadDescription& c, std::ostream* os) { *os << '"' << c.message << '"'; }

// Needs no members of its own. The base class supplies GetParam, through which TEST_P receives its
// row.
class MalformedDescription : public ::testing::TestWithParam<BadDescription> {};

TEST_P(MalformedDescription, IsRefusedWithItsLineNumber) {
  MachineDesc d;
  std::string error;
  EXPECT_FALSE(ntsim::ParseDescription(GetParam().text, d, error));
  // substr stops at the end of a shorter string, so a short or empty error is a plain mismatch and
  // does not throw.
  EXPECT_EQ(error.substr(0, std::string(GetParam().message).size()), GetParam().message) << error;
}

// The comment line is there so that the control test also shows such lines being skipped.
const char kDisk[] = "# a comment\ndisk 0 size=64MiB\n";

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedDescription,
    ::testing::Values(
        BadDescription{"disk 0\n", "line 1: disk 0 needs size="},
        BadDescription{"disk 0 size=1000\n", "line 1: disk size '1000' is not a positive multiple of 512"},
        BadDescription{"disk 10 size=1MiB\n", "line 1: disk number 10 is out of range"},
        BadDescription{"disk 0 size=1MiB\ndisk 0 size=1MiB\n", "line 2: disk 0 is described twice"},
        BadDescription{"disk 0 size=64MiB colour=red\n", "line 1: unknown disk setting 'COLOUR'"},
        BadDescription{"\n\npartition 1 size=1MiB type=7\n", "line 3: partition on disk 1, which is not described"},
        BadDescription{"disk 0 size=1MiB\npartition 0 start=2048 size=1MiB type=0x07\n",
                       "line 2: partition ends at sector 4096, beyond the disk's 2048 sectors"},
        BadDescription{"disk 0 size=64MiB\npartition 0 start=2048 size=1MiB type=7\npartition 0 start=2100 size=1MiB type=7\n",
                       "line 3: partition overlaps"},
        BadDescription{"disk 0 size=64MiB\npartition 0 size=1MiB\n", "line 2: partition needs type="},
        BadDescription{"disk 0 size=64MiB\npartition 0 size=1MiB type=0x100\n", "line 2: partition type '0x100'"},
        BadDescription{"disk 0 size=64MiB\npartition 0 size=1MiB type=7 logical\n",
                       "line 2: logical partition without an extended partition"},
        BadDescription{"disk 0 size=64MiB\npartition 0 size=1MiB type=7\npartition 0 size=1MiB type=7\n"
                       "partition 0 size=1MiB type=7\npartition 0 size=1MiB type=7\npartition 0 size=1MiB type=7\n",
                       "line 6: an MBR holds at most four"},
        BadDescription{"disk 0 size=64MiB\npartition 0 size=1MiB type=7 active\npartition 0 size=1MiB type=7 active\n",
                       "line 3: only one partition per disk can be active"},
        BadDescription{"disk 0 size=64MiB\npartition 0 size=1MiB type=7\nvolume C: disk=0 partition=2\n",
                       "line 3: volume C: disk 0 has no partition 2"},
        BadDescription{"volume C: disk=4 partition=1\n", "line 1: volume C: names disk 4"},
        BadDescription{"volume 1: ramdisk size=1MiB\n", "line 1: volume needs a drive letter"},
        BadDescription{"volume S: subst\n", "line 1: a subst volume needs target="},
        BadDescription{"start 2024-02-30 00:00:00\n", "line 1: start needs a UTC date and time"},
        BadDescription{"value HKLM\\X BootExecute REG_NONSENSE 1\n", "line 1: unknown value type 'REG_NONSENSE'"},
        BadDescription{"value HKLM\\X Count REG_DWORD 0x100000000\n", "line 1: REG_DWORD takes one number"},
        BadDescription{"value HKCU\\X Count REG_DWORD 1\n", "line 1: key 'HKCU\\X' is not under"},
        BadDescription{"value HKLM\\X \"open\n", "line 1: unclosed quote"},
        BadDescription{"fault scribble * status=STATUS_DISK_FULL\n", "line 1: unknown fault operation 'scribble'"},
        BadDescription{"folder C:\\..\\etc\n", "line 1: path 'C:\\..\\etc' may not hold"},
        BadDescription{"recorder F: vendor=X\n", "line 1: recorder F: needs a line 'volume F: cdrom' above it"},
        BadDescription{"floppy A:\n", "line 1: unknown element 'floppy'"},
        BadDescription{"disk 0 size=64MiB\n\n\n\nvolume C: disk=0\n", "line 5: a disk volume needs partition=N"}));

// The control for the table: the same header with a sound partition line parses.
TEST(Description, ValidTextParses) {
  MachineDesc d;
  std::string error;
  EXPECT_TRUE(ntsim::ParseDescription(std::string(kDisk) + "partition 0 size=rest type=7\n", d, error)) << error;
}

// The rows cover the zero point, the Unix epoch and a leap day in a century year, which exists
// because 2000 is divisible by 400. For 1970 the value is 11644473600 seconds times 10000000
// units.
TEST(Description, StartTimeConvertsBothWays) {
  struct {
    const char* date;
    const char* time;
    int64_t value;
  } cases[] = {{"1601-01-01", "00:00:00", 0},
               {"1970-01-01", "00:00:00", 116444736000000000LL},
               {"2024-01-15", "09:30:00", 133497846000000000LL},
               {"2000-02-29", "23:59:59", 125963423990000000LL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    // Starts at a value no row expects, so the row for 1601 passes only if the parser really
    // writes 0.
    int64_t t = -1;
    ASSERT_TRUE(ntsim::ParseStartTime(c.date, c.time, t));
    EXPECT_EQ(t, c.value);
    EXPECT_EQ(ntsim::FormatStartTime(t), std::string(c.date) + " " + c.time);
  }
}

// Recorder lines.
TEST(RecorderDescription, TheDefaultMachineHasADvdRecorderAtF) {
  ntsim::MachineDesc d = ntsim::DefaultDescription();
  // The letter is asked for in lower case, and the recorder of F: must still be found.
  const ntsim::RecorderDesc* r = ntsim::FindRecorder(d, 'f');
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->vendor, "ZELSIM");
  EXPECT_EQ(r->product, "DVD-RW SIM");
  EXPECT_EQ(r->revision, "1.00");
  EXPECT_EQ(r->deviceClass, 5);
  // E: is a volume of this machine but has no recorder, so the answer is a null pointer. Callers
  // must check for it before use.
  EXPECT_EQ(ntsim::FindRecorder(d, 'E'), nullptr);
}

// The recorder line uses a small letter and a product name with a space. After formatting and
// parsing again the letter must be upper case and the name whole, so the formatter has to quote
// it.
TEST(RecorderDescription, FormatsAndParsesBack) {
  ntsim::MachineDesc d;
  std::string error;
  ASSERT_TRUE(ntsim::ParseDescription("volume G: cdrom\nrecorder g: vendor=ACME product=\"Burner 9\" revision=2.1 class=12\n", d, error)) << error;
  ntsim::MachineDesc again;
  ASSERT_TRUE(ntsim::ParseDescription(ntsim::FormatDescription(d), again, error)) << error;
  ASSERT_EQ(again.recorders.size(), 1u);
  EXPECT_EQ(again.recorders[0].letter, 'G');
  EXPECT_EQ(again.recorders[0].product, "Burner 9");
  EXPECT_EQ(again.recorders[0].revision, "2.1");
  EXPECT_EQ(again.recorders[0].deviceClass, 12);
}

// A recorder needs a CD-ROM volume described above it, and a ramdisk with the same letter will not
// do. The length and number rows exceed their limits: 11 characters where 8 are allowed, 5 where 4
// are allowed, and 256 where a byte ends at 255.
TEST(RecorderDescription, RefusesBadLines) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"recorder F:\n", "line 1: recorder F: needs a line 'volume F: cdrom' above it"},
      {"volume F: ramdisk size=1MiB\nrecorder F:\n", "line 2: recorder F: needs a line 'volume F: cdrom'"},
      {"volume F: cdrom\nrecorder F:\nrecorder F:\n", "line 3: recorder F: is described twice"},
      {"volume F: cdrom\nrecorder F: vendor=TOOLONGNAME\n", "line 2: recorder vendor must be 1 to 8 characters"},
      {"volume F: cdrom\nrecorder F: revision=12345\n", "line 2: recorder revision must be 1 to 4"},
      {"volume F: cdrom\nrecorder F: class=256\n", "line 2: recorder class '256' is not a byte"},
      {"volume F: cdrom\nrecorder F: tray=full\n", "line 2: unknown recorder setting 'tray'"},
      {"volume F: cdrom\nrecorder 7:\n", "line 2: recorder needs a drive letter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ntsim::MachineDesc d;
    std::string error;
    EXPECT_FALSE(ntsim::ParseDescription(c.text, d, error));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
