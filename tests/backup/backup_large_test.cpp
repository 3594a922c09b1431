// A partition of incompressible data whose archive is about 2.5 GiB: three volume files of
// 1 GiB, 1 GiB and the rest.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "tests/backup/backup_test.h"

namespace backuptest {
namespace {

constexpr uint64_t kGiB = 1ull << 30;
// 2580 MiB, the size the description gives C:. Two full files hold 2048 MiB, so an archive no
// smaller than its source leaves at least 532 MiB for the third.
constexpr uint64_t kSourceBytes = 2580ull << 20;
// Sector 2048 of 512 bytes, that is 1 MiB into the disk image. It must follow the start=2048 of C:
// in the description below.
constexpr uint64_t kSourceOffset = 2048 * 512;

const std::string kLargeMachine =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=2700MiB fill=no\n"
    "partition 0 start=2048 size=2580MiB type=0x07 primary active\n"
    "partition 0 size=rest type=0x07 primary\n"
    "disk 1 size=3GiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume D: disk=0 partition=2 label=DATA\n"
    "volume E: disk=1 partition=1 label=BACKUP\n";

// Random bytes over the whole of C:, so the block compressor cannot shrink the archive.
void FillWithNoise(const std::string& image) {
  // Opening for both input and output keeps the image's present content, so the sectors before the
  // partition survive; it also fails if the image is missing.
  std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(out.good());
  out.seekp(static_cast<std::streamoff>(kSourceOffset));
  std::vector<uint64_t> chunk((8u << 20) / 8);
  // The seed is fixed, so every run writes the same data. It must not be zero: the shifts and XORs
  // below would then yield zeros forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (uint64_t done = 0; done < kSourceBytes; done += chunk.size() * 8) {
    for (uint64_t& word : chunk) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size() * 8));
  }
  ASSERT_TRUE(out.good());
}

TEST(BackupLarge, A2Point5GiBArchiveFillsThreeVolumeFiles) {
  ScratchMachine m(kLargeMachine);
  FillWithNoise(m.Dir() + "/disks/PHYSICALDRIVE0.img");
  Job job;
  job.logicalDrives = {u"C:\\"};
  m.Schedule(job);
  RunResult r = m.Boot("Enter Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  EXPECT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos);

  EXPECT_EQ(m.Size('E', "BackupData.001.xbk"), kGiB);
  EXPECT_EQ(m.Size('E', "BackupData.002.xbn"), kGiB);
  const uint64_t last = m.Size('E', "BackupData.003.xbn");
  EXPECT_GT(last, 0u);
  EXPECT_LE(last, kGiB);
  EXPECT_EQ(last % 65536, 0u);
  EXPECT_GE(2 * kGiB + last, kSourceBytes);
  EXPECT_FALSE(m.Exists('E', "BackupData.004.xbn"));

  const std::vector<std::string> events = m.Events();
  const int created = FindEvent(events, {"open \\??\\E:\\BackupData.001.xbk", "disp=5"});
  ASSERT_NE(created, -1);
  // Not asserted here: with no read of C: in the log this is -1, and the EXPECT_LT below fails
  // because no index is smaller.
  const int firstRead = FindEvent(events, {"read \\??\\C:"});
  // D: is checked along with C: though the job selects only C:. Both control codes must reach each
  // volume exactly once, the first of them after the archive file is opened and before C: is read.
  for (const char* volume : {"C:", "D:"}) {
    SCOPED_TRACE(volume);
    const std::string lock = std::string("fsctl \\??\\") + volume + " 0x90018";
    EXPECT_EQ(CountEvents(events, {lock}), 1);
    EXPECT_EQ(CountEvents(events, {std::string("fsctl \\??\\") + volume + " 0x90020"}), 1);
    EXPECT_GT(FindEvent(events, {lock}), created);
    EXPECT_LT(FindEvent(events, {lock}), firstRead);
  }
  EXPECT_EQ(CountEvents(events, {"fsctl \\??\\E: 0x90018"}), 0);
  EXPECT_EQ(CountEvents(events, {"fsctl \\??\\E: 0x90020"}), 0);
}

}  // namespace
}  // namespace backuptest
