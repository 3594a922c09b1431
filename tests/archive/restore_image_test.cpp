// Image restores of partition and whole-drive archives that the producing side writes, across
// volume files of small maximum sizes, onto other partitions and drives of the machine.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/pull_archive.h"
#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

const int kTargetDisk = 2;     // F: lies on it at the offset C: has on disk 0
const int kDriveTarget = 3;    // PHYSICALDRIVE3

class PartitionRestore : public ::testing::TestWithParam<ImageCase> {};

TEST_P(PartitionRestore, ComesBackByteForByteOnAnotherPartition) {
  const ImageCase c = GetParam();
  PTQFS_HANDLE h = PartitionBackup(u"SYSTEM");
  ASSERT_NE(h, nullptr);
  h->ulBlockPos = c.blockSize;
  const PullResult pulled = PullArchive(h, "rst" + std::to_string(c.blockSize) + "_" + std::to_string(c.maxSize), c.maxSize);
  ASSERT_EQ(TQFSClose(h), 0u);
  ASSERT_EQ(pulled.status, 0u);
  if (c.maxSize != 0) {
    ASSERT_GT(pulled.volumes.size(), 2u) << "the archive spans several volumes";
    // A compressed data record, and a stored one, that a volume end cut carry their rest in the
    // next volume.
    uint32_t cutCompressed = 0, cutStored = 0;
    for (const Bytes& v : pulled.volumes)
      for (const DataRecord& r : ReadVolume(v).records) {
        cutCompressed += r.state == 0x7828u;
        cutStored += r.state == 0x7028u;
      }
    EXPECT_GT(cutCompressed, 0u);
    EXPECT_GT(cutStored, 0u);
  }
  // The target starts out unlike the source.
  WriteHostFile("disks/PHYSICALDRIVE2.img", Bytes(16u << 20, 0xEE));

  const RestoreRun run = RunRestore(pulled, {{u"C:", u"F:"}}, {"\\??\\F:"});
  EXPECT_EQ(run.stage, "");
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.kinds, 2u);
  ASSERT_EQ(run.found.size(), 1u);
  EXPECT_EQ(run.found[0], u"C:");
  EXPECT_TRUE(ImageBytes(kTargetDisk, kPartitionOffset, kPartitionSize) == ImageBytes(0, kPartitionOffset, kPartitionSize))
      << "the partition's bytes come back whole";
  EXPECT_TRUE(ImageBytes(kTargetDisk, kPartitionOffset + kPartitionSize, 4096) == Bytes(4096, 0xEE))
      << "nothing beyond the partition is written";
  EXPECT_NE(run.screen.find("\n\rRestore in progress...\n\r"), std::string::npos);
  EXPECT_NE(run.screen.find("\n\rRestore completed successfully.\n\r"), std::string::npos);
  EXPECT_EQ(run.screen.find("WARNING"), std::string::npos);
  EXPECT_NE(run.screen.rfind(" 100% completed "), std::string::npos);
  EXPECT_EQ(run.screen.find("pos > maxLen"), std::string::npos);
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
  RemoveVolumes(pulled);
}

INSTANTIATE_TEST_SUITE_P(Grid, PartitionRestore, ::testing::ValuesIn(kImageGrid));

TEST(DriveRestore, WholeDriveComesBackOnAnotherDrive) {
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  UNICODE_STRING name = Counted(u"PHYSICALDRIVE0");
  ASSERT_EQ(TQFSAddObject(h, &name), 0u);
  const Bytes driveInfo(72, 0xA5);
  UNICODE_STRING driveInfoName = Counted(u"DriveInfo");
  ASSERT_EQ(TQFSSetBinaryProperty(h, &driveInfoName, driveInfo.data(), (ULONG)driveInfo.size(), FALSE), 0u);
  h->ulBlockPos = 300000;
  const PullResult pulled = PullArchive(h, "rdrive0", 2 * 1024 * 1024);
  ASSERT_EQ(TQFSClose(h), 0u);
  ASSERT_GT(pulled.volumes.size(), 2u);

  const RestoreRun run = RunRestore(pulled, {{u"PHYSICALDRIVE0", u"PHYSICALDRIVE3"}}, {"\\??\\PHYSICALDRIVE3"});
  EXPECT_EQ(run.status, 0u) << run.stage;
  EXPECT_EQ(run.kinds, 4u);
  EXPECT_TRUE(ImageBytes(kDriveTarget, 0, kDriveSize) == ImageBytes(0, 0, kDriveSize));
  EXPECT_NE(run.screen.find("\n\rRestore completed successfully.\n\r"), std::string::npos);
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
