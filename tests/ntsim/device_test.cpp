/*
 * Opens the drives and volumes of a simulated machine by their NT names and checks what raw reads,
 * writes, control codes and volume queries return. A volume is a window onto part of its drive, so
 * data written through one handle is looked for through the other. Expected sizes and offsets
 * follow from the machine's description, in which drive 0 has 64 MiB and C: takes 32 MiB from
 * sector 2048. The calls also leave events in a log that several tests read by position or count,
 * so an added call can change what those tests expect.
 */
#include <cstring>

#include "tests/ntsim/nt_calls.h"

namespace {

// Adds two shorthands for raw devices to the shared fixture: reading one sector and sending a
// control code that takes no input.
class DeviceTest : public MachineTest {
 protected:
  // Reads at an explicit offset, so calls do not depend on one another's file position. A failed
  // read is recorded but does not stop the test, and the caller then gets whatever arrived. Each
  // call also adds a read event to the log.
  std::string Sector(HANDLE h, uint64_t offset) {
    std::string out;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    EXPECT_EQ(ReadSome(h, 512, out, &at), STATUS_SUCCESS);
    return out;
  }
  // Passes no input buffer, so it suits only codes that merely return data. The status block
  // starts zeroed and its byte count is handed back whatever the status, so callers should look at
  // the status first.
  NTSTATUS Ioctl(HANDLE h, ULONG code, void* out, ULONG length, ULONG_PTR* returned = nullptr) {
    IO_STATUS_BLOCK iosb{};
    NTSTATUS st = NtDeviceIoControlFile(h, nullptr, nullptr, nullptr, &iosb, code, nullptr, 0, out, length);
    if (returned) *returned = iosb.Information;
    return st;
  }
};

TEST_F(DeviceTest, DriveSectorZeroHoldsTheMbrAndTheVolumeSeesItsPartition) {
  HANDLE drive = nullptr, volume = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\PHYSICALDRIVE0", drive), STATUS_SUCCESS);
  std::string mbr = Sector(drive, 0);
  ASSERT_EQ(mbr.size(), 512u);
  // char may be signed, in which case 0xAA would be negative and never equal the constant. The
  // cast prevents that. 0x55 0xAA is the signature that closes an MBR.
  EXPECT_EQ(static_cast<unsigned char>(mbr[510]), 0x55);
  EXPECT_EQ(static_cast<unsigned char>(mbr[511]), 0xAA);

  // The small letter is deliberate input: device names are matched without regard to case.
  ASSERT_EQ(OpenDevice(u"\\??\\d:", volume), STATUS_SUCCESS);
  PARTITION_INFORMATION part{};
  ASSERT_EQ(Ioctl(volume, IOCTL_DISK_GET_PARTITION_INFO, &part, sizeof part), STATUS_SUCCESS);
  EXPECT_EQ(part.PartitionNumber, 2u);
  EXPECT_EQ(part.PartitionType, 0x0C);
  // Partition 2 begins where the 32 MiB of partition 1 end: 2048 + 65536 = 67584 sectors, or byte
  // 34603008 of the drive.
  EXPECT_EQ(part.StartingOffset.QuadPart, (2048 + 32 * 2048) * 512LL);
  std::string first = Sector(volume, 0);
  EXPECT_EQ(first, Sector(drive, static_cast<uint64_t>(part.StartingOffset.QuadPart)));
  // The fill text is shorter than a sector, so only that many leading bytes are compared.
  EXPECT_EQ(first.substr(0, ntsim::FillSectorText(0, 2, 0).size()), ntsim::FillSectorText(0, 2, 0));

  // A write through the volume reaches the drive's bytes.
  std::string pattern(512, 'Z');
  LARGE_INTEGER at;
  // Third sector of the volume. On the drive the same bytes lie at the partition's start plus
  // 1024.
  at.QuadPart = 1024;
  ASSERT_EQ(WriteAll(volume, pattern, &at), STATUS_SUCCESS);
  EXPECT_EQ(Sector(drive, static_cast<uint64_t>(part.StartingOffset.QuadPart) + 1024), pattern);

  auto reads = ntsim::EventsOfKind("read");
  ASSERT_FALSE(reads.empty());
  // reads[0] is the first Sector call of this test. A read added before it would shift the index.
  EXPECT_NE(reads[0].find("\\??\\PHYSICALDRIVE0 off=0x0 len=0x200"), std::string::npos);
  NtClose(volume);
  NtClose(drive);
}

// Tries offsets and lengths around the rules for raw access: both must be multiples of 512, and
// the start must lie inside the volume. C: has 32 MiB, or 0x2000000 bytes, so its last sector
// starts at 0x1FFFE00 and a read at 0x2000000 finds the end.
TEST_F(DeviceTest, RawTransfersAreWholeSectorsWithinTheDevice) {
  HANDLE volume = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\C:", volume), STATUS_SUCCESS);
  std::string out;
  LARGE_INTEGER at;
  // Each transfer is one event with the offset and length asked and the status given.
  struct Case {
    int64_t offset;
    ULONG length;
    NTSTATUS status;
    const char* event;
  } cases[] = {{0, 512, STATUS_SUCCESS, "read \\??\\C: off=0x0 len=0x200 status=0x00000000"},
               {0, 100, STATUS_INVALID_PARAMETER, "read \\??\\C: off=0x0 len=0x64 status=0xC000000D"},
               {3, 512, STATUS_INVALID_PARAMETER, "read \\??\\C: off=0x3 len=0x200 status=0xC000000D"},
               {32LL * 1024 * 1024 - 512, 512, STATUS_SUCCESS,
                "read \\??\\C: off=0x1FFFE00 len=0x200 status=0x00000000"},
               {32LL * 1024 * 1024, 512, STATUS_END_OF_FILE,
                "read \\??\\C: off=0x2000000 len=0x200 status=0xC0000011"}};
  for (const auto& c : cases) {
    at.QuadPart = c.offset;
    EXPECT_EQ(ReadSome(volume, c.length, out, &at), c.status) << c.offset << "+" << c.length;
  }
  const std::vector<std::string> reads = ntsim::EventsOfKind("read");
  ASSERT_GE(reads.size(), std::size(cases));
  // Compares the tail of the log, one event per case, so earlier reads do not disturb the match.
  // Refused reads are logged as well, with the offset and length that were asked for.
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(reads[reads.size() - std::size(cases) + i], cases[i].event);
  // A read that runs over the end stops there.
  at.QuadPart = 32LL * 1024 * 1024 - 512;
  ASSERT_EQ(ReadSome(volume, 4096, out, &at), STATUS_SUCCESS);
  // Starting inside the volume gives success with fewer bytes, here 512 of 4096. Starting exactly
  // at the end gave STATUS_END_OF_FILE above.
  EXPECT_EQ(out.size(), 512u);
  NtClose(volume);
}

// Checks three queries on one drive, two of them also with a buffer that is too small.
TEST_F(DeviceTest, GeometryLayoutAndLengthOfADrive) {
  HANDLE drive = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\PhysicalDrive0", drive), STATUS_SUCCESS);
  DISK_GEOMETRY g{};
  ASSERT_EQ(Ioctl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY, &g, sizeof g), STATUS_SUCCESS);
  ntsim::DiskGeometry expected = ntsim::GeometryForSize(64ull << 20);
  // 64 MiB is 131072 sectors, and a cylinder has 255 * 63 = 16065, so 8 whole cylinders fit.
  EXPECT_EQ(uint64_t(g.Cylinders.QuadPart), expected.cylinders);
  EXPECT_EQ(g.MediaType, FixedMedia);
  EXPECT_EQ(g.TracksPerCylinder, 255u);
  EXPECT_EQ(g.SectorsPerTrack, 63u);
  EXPECT_EQ(g.BytesPerSector, 512u);

  // An 8-byte header and room for eight entries of 32 bytes, more than the four that are returned.
  std::vector<unsigned char> buffer(8 + 32 * 8);
  ULONG_PTR returned = 0;
  ASSERT_EQ(Ioctl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT, buffer.data(), static_cast<ULONG>(buffer.size()), &returned),
            STATUS_SUCCESS);
  auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION*>(buffer.data());
  // The count is that of the MBR's slots, not of the partitions in use. This drive has two, and
  // the third slot below is marked unused. The returned length follows from it: 8 + 4 * 32 = 136
  // bytes.
  ASSERT_EQ(layout->PartitionCount, 4u);
  EXPECT_EQ(returned, 8u + 4 * 32);
  PARTITION_INFORMATION p[4];
  // Copies the entries into properly typed objects from just behind the 8-byte header.
  std::memcpy(p, buffer.data() + 8, sizeof p);
  EXPECT_EQ(p[0].StartingOffset.QuadPart, 2048 * 512LL);
  EXPECT_EQ(p[0].PartitionLength.QuadPart, 32LL << 20);
  EXPECT_EQ(p[0].PartitionType, 0x07);
  EXPECT_TRUE(p[0].BootIndicator);
  EXPECT_TRUE(p[0].RecognizedPartition);
  EXPECT_EQ(p[1].PartitionType, 0x0C);
  EXPECT_EQ(p[1].PartitionNumber, 2u);
  EXPECT_EQ(p[2].PartitionType, PARTITION_ENTRY_UNUSED);
  // Header and one entry do not hold a four-slot table.
  EXPECT_EQ(Ioctl(drive, IOCTL_DISK_GET_DRIVE_LAYOUT, buffer.data(), 40), STATUS_BUFFER_TOO_SMALL);
  // One byte short is already too small: nothing is returned in part.
  EXPECT_EQ(Ioctl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY, &g, sizeof g - 1), STATUS_BUFFER_TOO_SMALL);

  GET_LENGTH_INFORMATION length{};
  ASSERT_EQ(Ioctl(drive, IOCTL_DISK_GET_LENGTH_INFO, &length, sizeof length), STATUS_SUCCESS);
  EXPECT_EQ(length.Length.QuadPart, 64LL << 20);
  // Geometry and layout were asked for twice and the length once. The two refused requests count
  // too.
  EXPECT_EQ(ntsim::EventsOfKind("ioctl").size(), 5u);
  NtClose(drive);
}

// Sends the codes in the order a program would use to take over a volume, then one that is not
// supported. The log must show the same order.
TEST_F(DeviceTest, LockDismountAndExtendedAccessAreAcceptedAndLoggedInOrder) {
  HANDLE volume = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\D:", volume), STATUS_SUCCESS);
  IO_STATUS_BLOCK iosb{};
  for (ULONG code : {FSCTL_ALLOW_EXTENDED_DASD_IO, FSCTL_LOCK_VOLUME, FSCTL_DISMOUNT_VOLUME})
    EXPECT_EQ(NtFsControlFile(volume, nullptr, nullptr, nullptr, &iosb, code, nullptr, 0, nullptr, 0), STATUS_SUCCESS);
  // The unsupported code is refused but still logged, which is why four events are expected below.
  EXPECT_EQ(NtFsControlFile(volume, nullptr, nullptr, nullptr, &iosb, 0x90000u, nullptr, 0, nullptr, 0),
            STATUS_INVALID_DEVICE_REQUEST);
  auto fsctl = ntsim::EventsOfKind("fsctl");
  ASSERT_EQ(fsctl.size(), 4u);
  // Compares only the start of the line, so what follows the code's name is left open.
  EXPECT_EQ(fsctl[0].rfind("fsctl \\??\\D: 0x90083 extended-io", 0), 0u) << fsctl[0];
  EXPECT_EQ(fsctl[1].rfind("fsctl \\??\\D: 0x90018 lock", 0), 0u) << fsctl[1];
  EXPECT_EQ(fsctl[2].rfind("fsctl \\??\\D: 0x90020 dismount", 0), 0u) << fsctl[2];
  NtClose(volume);
}

// The first open shares nothing. The second offers to share reading and writing, but the earlier
// handle's terms decide, so it fails until that handle is closed.
TEST_F(DeviceTest, AnExclusiveRawOpenShutsOutTheNext) {
  NtName name(u"\\??\\E:");
  HANDLE first = nullptr, second = nullptr;
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtOpenFile(&first, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &name.oa, &iosb, 0,
                       FILE_SYNCHRONOUS_IO_NONALERT),
            STATUS_SUCCESS);
  EXPECT_EQ(NtOpenFile(&second, GENERIC_READ | SYNCHRONIZE, &name.oa, &iosb, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       FILE_SYNCHRONOUS_IO_NONALERT),
            STATUS_SHARING_VIOLATION);
  // Closing ends the exclusive hold. The same open then succeeds, which shows that the refusal
  // came from sharing and not from the request itself.
  NtClose(first);
  EXPECT_EQ(NtOpenFile(&second, GENERIC_READ | SYNCHRONIZE, &name.oa, &iosb, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       FILE_SYNCHRONOUS_IO_NONALERT),
            STATUS_SUCCESS);
  NtClose(second);
}

TEST_F(DeviceTest, VolumeInformationClassesFollowTheDescription) {
  HANDLE volume = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\C:", volume), STATUS_SUCCESS);
  IO_STATUS_BLOCK iosb{};
  // Larger than the structures, because the label and file system name follow the fixed part.
  // Later queries reuse the buffer and overwrite what vol pointed at.
  std::vector<unsigned char> buffer(600);
  ASSERT_EQ(NtQueryVolumeInformationFile(volume, &iosb, buffer.data(), 600, FileFsVolumeInformation), STATUS_SUCCESS);
  auto* vol = reinterpret_cast<FILE_FS_VOLUME_INFORMATION*>(buffer.data());
  EXPECT_EQ(vol->VolumeSerialNumber, 0x1C2D3E4Fu);
  // The length is in bytes and the converter takes UTF-16 units, hence the division by 2.
  EXPECT_EQ(ntsim::Utf16ToUtf8(vol->VolumeLabel, vol->VolumeLabelLength / 2), "SYSTEM");
  // A buffer for the fixed part only: the label is cut.
  EXPECT_EQ(NtQueryVolumeInformationFile(volume, &iosb, buffer.data(), sizeof(FILE_FS_VOLUME_INFORMATION),
                                         FileFsVolumeInformation),
            STATUS_BUFFER_OVERFLOW);
  // Ten bytes do not hold even the fixed part, which is a different error from a label that had to
  // be cut.
  EXPECT_EQ(NtQueryVolumeInformationFile(volume, &iosb, buffer.data(), 10, FileFsVolumeInformation),
            STATUS_INFO_LENGTH_MISMATCH);

  FILE_FS_SIZE_INFORMATION size{};
  ASSERT_EQ(NtQueryVolumeInformationFile(volume, &iosb, &size, sizeof size, FileFsSizeInformation), STATUS_SUCCESS);
  // 8 sectors of 512 bytes make the 4096-byte cluster of the description.
  EXPECT_EQ(size.SectorsPerAllocationUnit, 8u);
  EXPECT_EQ(size.BytesPerSector, 512u);
  const ntsim::VolumeDesc* c = ntsim::AttachedMachine()->FindVolume('C');
  EXPECT_EQ(uint64_t(size.TotalAllocationUnits.QuadPart), c->totalClusters);
  // Available space may be below the described figure, so only the upper bound and a value above
  // zero are checked.
  EXPECT_LE(uint64_t(size.AvailableAllocationUnits.QuadPart), c->freeClusters);
  EXPECT_GT(size.AvailableAllocationUnits.QuadPart, 0);

  FILE_FS_DEVICE_INFORMATION device{};
  ASSERT_EQ(NtQueryVolumeInformationFile(volume, &iosb, &device, sizeof device, FileFsDeviceInformation),
            STATUS_SUCCESS);
  EXPECT_EQ(device.DeviceType, FILE_DEVICE_DISK);

  ASSERT_EQ(NtQueryVolumeInformationFile(volume, &iosb, buffer.data(), 600, FileFsAttributeInformation),
            STATUS_SUCCESS);
  auto* attr = reinterpret_cast<FILE_FS_ATTRIBUTE_INFORMATION*>(buffer.data());
  EXPECT_EQ(ntsim::Utf16ToUtf8(attr->FileSystemName, attr->FileSystemNameLength / 2), "NTFS");
  EXPECT_EQ(attr->MaximumComponentNameLength, 255);
  NtClose(volume);

  // The same through a file of the volume; and D: is FAT32.
  HANDLE file = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\D:\\Documents\\readme.txt", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, file),
            STATUS_SUCCESS);
  ASSERT_EQ(NtQueryVolumeInformationFile(file, &iosb, buffer.data(), 600, FileFsAttributeInformation), STATUS_SUCCESS);
  // attr still points into buffer, which the query for D: has just refilled. The vector must not
  // be resized between the two uses.
  EXPECT_EQ(ntsim::Utf16ToUtf8(attr->FileSystemName, attr->FileSystemNameLength / 2), "FAT32");
  NtClose(file);
}

// One backslash makes the difference: without it the name means the volume as a device, with it
// the root folder of its file system.
TEST_F(DeviceTest, VolumesAnswerNoAttributeQueryButTheirFilesDo) {
  FILE_BASIC_INFORMATION basic{};
  NtName volume(u"\\??\\C:");
  // NTSTATUS is signed and error codes have the top bit set, so a value below zero means an error,
  // whichever it is.
  EXPECT_LT(NtQueryAttributesFile(&volume.oa, &basic), 0);
  NtName root(u"\\??\\C:\\");
  ASSERT_EQ(NtQueryAttributesFile(&root.oa, &basic), STATUS_SUCCESS);
  EXPECT_EQ(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
