// A partition backup of incompressible data over two blank write-once discs: both discs are
// bootable ISO images that Debian's ISO tools read, the volume-file names go on from disc to
// disc, and the volume files of both, taken together, are the archive of the partition.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ntsim/ntsim.h"
#include "tests/support/engine_reader.h"
#include "tests/disc/disc_test_util.h"
#include "tests/disc/virtual_pc.h"

namespace {

using jobscript::Job;
using zeltest::ScratchMachine;
using disctest::DiscFile;

constexpr uint64_t kPartitionOffset = 2048ull * 512;
constexpr uint64_t kPartitionBytes = 135ull << 20;

const std::string kDiscs = "disc F: kind=DVD-R sectors=0x10000\ndisc F: kind=DVD-R sectors=0x10000\n";
const std::string kRandomDisk =
    "disk 2 size=136MiB fill=no\npartition 2 start=2048 size=rest type=0x07 primary\n"
    "volume G: disk=2 partition=1 label=RANDOM\n";

std::vector<std::string> Names(const std::vector<DiscFile>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

const DiscFile* Find(const std::vector<DiscFile>& files, const std::string& name) {
  for (const auto& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

using zeltest::Contains;

// G: holds the partition's bytes; the backup of G: to F: is scheduled.
void FillAndSchedule(ScratchMachine& m, const std::vector<uint8_t>& partition) {
  std::fstream disk(m.Dir() + "/disks/PHYSICALDRIVE2.img", std::ios::in | std::ios::out | std::ios::binary);
  disk.seekp((std::streamoff)kPartitionOffset);
  disk.write(reinterpret_cast<const char*>(partition.data()), (std::streamsize)partition.size());
  ASSERT_TRUE(disk.good());
  Job job;
  job.logicalDrives = {u"G:\\"};
  job.drive = u"F:\\";
  m.Schedule(job, "F:");
}

TEST(TwoDiscBackup, DiscsAreReadableAndHoldTheWholeArchive) {
  ScratchMachine m(disctest::Description(kDiscs, kRandomDisk));
  std::vector<uint8_t> partition(kPartitionBytes);
  disctest::FillRandom(partition, 7);
  FillAndSchedule(m, partition);
  // A: read every disc back; the user then puts the second disc in and presses a key.
  zeltest::RunResult r = m.Boot("Enter A Disc:F Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  EXPECT_TRUE(Contains(screen, "Recording partition image(s) to disk 1\n")) << screen;
  EXPECT_TRUE(Contains(screen, "Please, insert next disk (CD 2)\nChange disk and press any key when ready\n"));
  EXPECT_TRUE(Contains(screen, "Recording partition image(s) to disk 2\n"));
  const std::string tail =
      "Verification completed successfully\nBackup completed\nPlease, remove disk from the recorder\n"
      "Press any key to continue loading system\n";
  ASSERT_GE(screen.size(), tail.size());
  EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail) << screen;

  const std::vector<uint8_t> disc1 = disctest::ReadDisc(m, 1);
  const std::vector<uint8_t> disc2 = disctest::ReadDisc(m, 2);
  EXPECT_EQ(disctest::VolumeLabel(disc1), "Backup1");
  EXPECT_EQ(disctest::VolumeLabel(disc2), "Backup2");
  const std::vector<DiscFile> files1 = disctest::RootFiles(disc1);
  const std::vector<DiscFile> files2 = disctest::RootFiles(disc2);
  // In name order: the readme before the volume files, the rescue system's folder last.
  EXPECT_EQ(Names(files1), (std::vector<std::string>{"!readme.txt", "BackupData.001.xbk", "RESCUE"}));
  EXPECT_EQ(Names(files2), (std::vector<std::string>{"!readme.txt", "BackupData.002.xbn", "RESCUE"}));

  // The readme: title, kind, drive list and start time, then blanks (the script names no backup).
  const std::string head = "ZELMORAN System Backup\r\nPartition backup\r\nG:\r\n2024.01.15 09:30:00\r\n";
  for (const auto* disc : {&disc1, &disc2}) {
    const auto files = disctest::RootFiles(*disc);
    const DiscFile* readme = Find(files, "!readme.txt");
    ASSERT_NE(readme, nullptr);
    const std::vector<uint8_t> bytes = disctest::FileBytes(*disc, *readme);
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + head.size()), head);
    EXPECT_EQ(bytes.back(), ' ');
  }

  // Debian's tools read both discs; the first whole, with its files at their places.
  const std::string iso1 = disctest::DiscPath(m, 1), iso2 = disctest::DiscPath(m, 2);
  for (const std::string& iso : {iso1, iso2}) {
    zeltest::RunResult info = disctest::Tool({"isoinfo", "-d", "-i", iso});
    EXPECT_EQ(info.exitStatus, 0) << info.out;
    EXPECT_TRUE(Contains(info.out, "Volume id: Backup" + std::string(iso == iso1 ? "1" : "2"))) << info.out;
    EXPECT_TRUE(Contains(info.out, "El Torito")) << info.out;
    zeltest::RunResult list = disctest::Tool({"xorriso", "-indev", iso, "-find", "/", "-type", "f"});
    EXPECT_TRUE(Contains(list.out, "'/!readme.txt'")) << list.out;
    EXPECT_TRUE(Contains(list.out, "'/RESCUE/rescue.txt'")) << list.out;
    zeltest::RunResult tar = disctest::Tool({"bsdtar", "tf", iso});
    EXPECT_TRUE(Contains(tar.out, "!readme.txt\n")) << tar.out;
  }
  EXPECT_EQ(disctest::Tool({"xorriso", "-indev", iso1, "-find", "/", "-type", "f"}).exitStatus, 0);
  const DiscFile* first = Find(files1, "BackupData.001.xbk");
  ASSERT_NE(first, nullptr);
  const std::vector<uint8_t> volume1 = disctest::FileBytes(disc1, *first);
  ASSERT_EQ(volume1.size(), first->size) << "the first disc holds its volume file whole";
  {
    const std::string copy = m.Dir() + "/volume1.copy";
    std::ofstream out(copy, std::ios::binary);
    out.write(reinterpret_cast<const char*>(volume1.data()), (std::streamsize)volume1.size());
    out.close();
    zeltest::RunResult same = disctest::Tool({"sh", "-c", "bsdtar xOf '" + iso1 + "' BackupData.001.xbk | cmp - '" + copy + "'"});
    EXPECT_EQ(same.exitStatus, 0) << same.out;
  }

  // Each disc boots and names itself.
  for (int disc = 1; disc <= 2; ++disc) {
    const disctest::PcRun pc = disctest::BootDiscInPc(disctest::DiscPath(m, disc), m.Dir());
    EXPECT_EQ(pc.console, "ZELMORAN System Backup\r\nDisc: Backup" + std::to_string(disc) +
                              "\r\nThis disc holds backup volume files.\r\nPress any key to boot from the hard disk\r\n"
                              "Starting the hard disk...\r\n" + disctest::kHardDiskMarker + "\r\n");
  }

  // The volume files of both discs are one archive, equal to the partition.
  const DiscFile* second = Find(files2, "BackupData.002.xbn");
  ASSERT_NE(second, nullptr);
  const std::vector<zeltest::Bytes> volumes = {volume1, disctest::FileBytes(disc2, *second)};
  std::string error;
  ASSERT_TRUE(ntsim::Attach(m.Dir(), error)) << error;
  zeltest::EngineReadBack back = zeltest::ReadBackWithEngine(volumes);
  ntsim::Detach();
  EXPECT_EQ(back.status, 0u);
  EXPECT_EQ(back.endStates.size(), 1u);
  bool found = false;
  for (const auto& [index, data] : back.data) found = found || data == partition;
  EXPECT_TRUE(found) << "no object holds the partition's bytes";
}

// With --qb only the run's first disc is erased without asking: a second disc that holds data
// (a disc of the same set put back by mistake) gets the erase prompt. Esc skips the first disc's
// read-back and the second disc is asked again; N skips its read-back too.
TEST(TwoDiscBackup, OnlyTheFirstDiscIsErasedWithoutAsking) {
  ScratchMachine m(disctest::Description(
      "disc F: kind=DVD-RW sectors=0x10000 state=written\ndisc F: kind=DVD-RW sectors=0x10000 state=written\n",
      kRandomDisk));
  std::vector<uint8_t> partition(kPartitionBytes);
  disctest::FillRandom(partition, 11);
  FillAndSchedule(m, partition);
  zeltest::RunResult r = m.Boot("Enter Esc Disc:F Enter e n Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  const std::string first = "Media type DVD-RW\nErasing media, please wait...\nRecording partition image(s) to disk 1\n";
  const std::string second =
      "Change disk and press any key when ready\nMedia type DVD-RW\nThe media is not writable or not empty.\n"
      "Esc - abort backup\nE - erase media, any other key - change media\nErasing media, please wait...\n"
      "Recording partition image(s) to disk 2\n";
  const size_t at = screen.find(first);
  ASSERT_NE(at, std::string::npos) << screen;
  EXPECT_NE(screen.find(second, at), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Verification progress"), std::string::npos);
  const std::string ask = "Backup is about to perform disk verification.\n";
  const size_t asked = screen.find(ask);
  ASSERT_NE(asked, std::string::npos);
  EXPECT_NE(screen.find(ask, asked + ask.size()), std::string::npos) << "asked again for the second disc";
  EXPECT_NE(screen.find("Backup completed\n"), std::string::npos);
  EXPECT_EQ(disctest::VolumeLabel(disctest::ReadDisc(m, 2)), "Backup2");
}

}  // namespace
