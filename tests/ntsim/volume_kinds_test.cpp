// Volumes other than primary disk partitions: a logical drive in an extended
// partition, an empty CD/DVD drive, a RAM disk and a substituted folder.
#include <cstring>

#include "tests/ntsim/nt_calls.h"

namespace {

// The extended partition takes the rest of disk 0 after C:, and the logical drives lie inside it,
// the second filling what the 8 MiB one leaves. The container gets no partition number, which is
// why G: and H: are partitions 2 and 3 although their lines are the third and fourth.
const char* kDescription =
    "start 2024-03-01 12:00:00\n"
    "disk 0 size=64MiB\n"
    "partition 0 start=2048 size=16MiB type=0x07 primary active\n"
    "partition 0 size=rest type=0x0F extended\n"
    "partition 0 size=8MiB type=0x07 logical\n"
    "partition 0 size=rest type=0x0C logical\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume G: disk=0 partition=2 label=LOGICAL\n"
    "volume H: disk=0 partition=3 label=LAST fs=FAT32\n"
    "volume F: cdrom\n"
    "volume R: ramdisk size=64KiB label=RAM\n"
    "volume S: subst target=volumes/c\n";

class VolumeKindsTest : public MachineTest {
 protected:
  // Gives the fixture the machine above in place of its default one.
  std::string Description() const override { return kDescription; }
};

TEST_F(VolumeKindsTest, LayoutListsTheExtendedChainAndLogicalDrivesReadTheirBytes) {
  HANDLE drive = nullptr, logical = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\PHYSICALDRIVE0", drive), STATUS_SUCCESS);
  // Room for the 8-byte header and twelve entries of 32 bytes, 392 bytes in all.
  std::vector<unsigned char> buffer(8 + 32 * 12);
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtDeviceIoControlFile(drive, nullptr, nullptr, nullptr, &iosb, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0,
                                  buffer.data(), static_cast<ULONG>(buffer.size())),
            STATUS_SUCCESS);
  auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION*>(buffer.data());
  ASSERT_EQ(layout->PartitionCount, 12u);  // the MBR and two extended boot records, four slots each
  PARTITION_INFORMATION p[12];
  // The structure declares an array of one entry, so the twelve are copied out from behind the
  // 8-byte header instead of being indexed through layout.
  std::memcpy(p, buffer.data() + 8, sizeof p);
  // Slots run four to a boot record: p[1] is the container in the MBR, p[4] and p[8] are the first
  // slots of the two extended boot records, and hold the logical drives.
  EXPECT_TRUE(IsContainerPartition(p[1].PartitionType));
  EXPECT_FALSE(p[1].RecognizedPartition);
  EXPECT_EQ(p[4].PartitionNumber, 2u);
  EXPECT_EQ(p[8].PartitionNumber, 3u);

  ASSERT_EQ(OpenDevice(u"\\??\\G:", logical), STATUS_SUCCESS);
  PARTITION_INFORMATION part{};
  ASSERT_EQ(NtDeviceIoControlFile(logical, nullptr, nullptr, nullptr, &iosb, IOCTL_DISK_GET_PARTITION_INFO, nullptr,
                                  0, &part, sizeof part),
            STATUS_SUCCESS);
  // G: must report its start counted from the beginning of the disk, not from the extended
  // partition, or the read through the disk below would hit other bytes.
  EXPECT_EQ(part.StartingOffset.QuadPart, p[4].StartingOffset.QuadPart);
  EXPECT_EQ(part.PartitionLength.QuadPart, 8LL << 20);
  std::string a, b;
  LARGE_INTEGER at;
  // The same sector read in two ways: offset 0 of G: and the partition's starting offset on the
  // whole disk.
  at.QuadPart = 0;
  ASSERT_EQ(ReadSome(logical, 512, a, &at), STATUS_SUCCESS);
  at.QuadPart = part.StartingOffset.QuadPart;
  ASSERT_EQ(ReadSome(drive, 512, b, &at), STATUS_SUCCESS);
  EXPECT_EQ(a, b);
  NtClose(logical);
  NtClose(drive);
}

// The drive can be opened and can tell its device type with no disc in it. Whatever needs a disc,
// that is volume information, reading or opening a file, must give STATUS_NO_MEDIA_IN_DEVICE.
TEST_F(VolumeKindsTest, AnEmptyCdDriveAnswersOnlyAsADevice) {
  HANDLE cd = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\F:", cd), STATUS_SUCCESS);
  IO_STATUS_BLOCK iosb{};
  FILE_FS_DEVICE_INFORMATION device{};
  ASSERT_EQ(NtQueryVolumeInformationFile(cd, &iosb, &device, sizeof device, FileFsDeviceInformation), STATUS_SUCCESS);
  EXPECT_EQ(device.DeviceType, FILE_DEVICE_CD_ROM);
  // Tested as a single bit, so other characteristics may be set beside it.
  EXPECT_NE(device.Characteristics & FILE_REMOVABLE_MEDIA, 0u);
  std::vector<unsigned char> buffer(600);
  EXPECT_EQ(NtQueryVolumeInformationFile(cd, &iosb, buffer.data(), 600, FileFsVolumeInformation),
            STATUS_NO_MEDIA_IN_DEVICE);
  std::string data;
  LARGE_INTEGER at{};
  EXPECT_EQ(ReadSome(cd, 2048, data, &at), STATUS_NO_MEDIA_IN_DEVICE);
  NtClose(cd);
  HANDLE file = nullptr;
  EXPECT_EQ(OpenFile(u"\\??\\F:\\readme.txt", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, file),
            STATUS_NO_MEDIA_IN_DEVICE);
}

TEST_F(VolumeKindsTest, ARamDiskHoldsFilesUntilItIsFull) {
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\R:\\scratch.bin", GENERIC_WRITE, 0, FILE_CREATE, kSyncOptions, h), STATUS_SUCCESS);
  IO_STATUS_BLOCK iosb{};
  FILE_FS_DEVICE_INFORMATION device{};
  ASSERT_EQ(NtQueryVolumeInformationFile(h, &iosb, &device, sizeof device, FileFsDeviceInformation), STATUS_SUCCESS);
  EXPECT_EQ(device.DeviceType, FILE_DEVICE_VIRTUAL_DISK);
  // The disk has 64 KiB. The first 16 KiB fit; another 64 KiB would make 80 and must be refused as
  // disk full.
  EXPECT_EQ(WriteAll(h, std::string(16 * 1024, 'r')), STATUS_SUCCESS);
  EXPECT_EQ(WriteAll(h, std::string(64 * 1024, 'r')), STATUS_DISK_FULL);
  NtClose(h);
}

TEST_F(VolumeKindsTest, ASubstitutedDriveNamesAFolder) {
  FILE_BASIC_INFORMATION basic{};
  NtName subst(u"\\??\\S:");
  // Without a trailing backslash, S: still names a folder and has attributes. The same query on C:
  // names the volume device itself and must fail, which an NTSTATUS shows by being negative.
  ASSERT_EQ(NtQueryAttributesFile(&subst.oa, &basic), STATUS_SUCCESS);
  EXPECT_NE(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  NtName disk(u"\\??\\C:");
  EXPECT_LT(NtQueryAttributesFile(&disk.oa, &basic), 0);
  // Its files are those of the folder it stands for.
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\C:\\both.txt", GENERIC_WRITE, kShareAll, FILE_CREATE, kSyncOptions, h), STATUS_SUCCESS);
  NtClose(h);
  // The file was made through C: and is now found through S: in other letter case, since S: stands
  // for the folder volumes/c.
  NtName viaSubst(u"\\??\\s:\\BOTH.TXT");
  EXPECT_EQ(NtQueryAttributesFile(&viaSubst.oa, &basic), STATUS_SUCCESS);
}

}  // namespace
