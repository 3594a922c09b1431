// Volume description records, and file attributes and times.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// Reads volume records from a simulated machine with two disks, then sets file attributes and
// times and reads them back. EnvVolume describes drives that each bring out one case: a full
// record on E:, a label too long for the record on D:, a subst letter on S:. Volumes are named by
// path or by open handle, but not by both at once. EnvAttributes makes a fresh file for each test
// and inspects it with a direct NT call.
const std::string kLongLabel(64, 'L');

class EnvVolume : public EnvMachineTest {
 protected:
  // For E: total and free are counted in clusters of 8 sectors. D: takes the 64-character label,
  // which is one character more than the record can hold with its terminator.
  std::string Description() const override {
    return "start 2024-01-15 09:30:00\n"
           "disk 0 size=64MiB\n"
           "partition 0 start=2048 size=32MiB type=0x07 primary active\n"
           "partition 0 size=rest type=0x0C primary\n"
           "disk 1 size=64MiB\n"
           "partition 1 start=2048 size=rest type=0x07 primary\n"
           "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS serial=0x1C2D3E4F cluster=8\n"
           "volume D: disk=0 partition=2 label=" + kLongLabel + " fs=FAT32 serial=0x2D3E4F50 cluster=8\n"
           "volume E: disk=1 partition=1 label=BACKUPDISK fs=NTFS serial=0x3E4F5061 cluster=8 total=1000 free=250\n"
           "volume S: subst target=volumes/c/WINDOWS\n"
           "folder C:\\WINDOWS\n";
  }
};

TEST(EnvVolumeLayout, StoredOffsets) {
  EnvVolumeInfo info;
  std::memset(&info, 0, sizeof(info));
  info.SerialNumber = 0x11223344u;
  info.FreeBytes = 0x0102030405060708ull;
  info.Flags = ENV_VOLUME_FLAG_PATH_ATTRIBUTES;
  // Reads the record as raw bytes to pin its layout. The values have distinct bytes and are stored
  // low byte first, so offset 256 must show 0x44 and offset 259 0x11. Moving or resizing a field
  // breaks these checks.
  const UCHAR* b = (const UCHAR*)&info;
  EXPECT_EQ(b[256], 0x44);
  EXPECT_EQ(b[259], 0x11);
  EXPECT_EQ(b[312], 0x08);
  EXPECT_EQ(b[319], 0x01);
  EXPECT_EQ(b[323], 0x10);
}

TEST_F(EnvVolume, DiskVolumeRecord) {
  EnvVolumeInfo info;
  // The pattern makes the zero Flags and Reserved checks meaningful, since the call has to
  // overwrite it.
  std::memset(&info, 0xCC, sizeof(info));
  ASSERT_EQ(EnvVolumeGetInfo(u"\\??\\E:", nullptr, &info), STATUS_SUCCESS);
  const UCHAR* b = (const UCHAR*)&info;
  // A 10-character label: 20 bytes and a zero character at offset 20.
  EXPECT_EQ(std::u16string(info.Label), u"BACKUPDISK");
  EXPECT_EQ(b[20], 0);
  EXPECT_EQ(b[21], 0);
  EXPECT_EQ(std::u16string(info.FileSystemName), u"NTFS");
  EXPECT_EQ(info.SerialNumber, 0x3E4F5061u);
  EXPECT_GT(info.MaximumComponentLength, 0u);
  EXPECT_EQ(info.DeviceType, 7u);
  EXPECT_EQ(info.SectorsPerCluster, 8u);
  EXPECT_EQ(info.BytesPerSector, 512u);
  EXPECT_EQ(info.TotalClusters, 1000u);
  EXPECT_EQ(info.FreeClusters, 250u);
  // A cluster is 8 * 512 = 4096 bytes, which gives 4,096,000 bytes in total and 1,024,000 free.
  EXPECT_EQ(info.TotalBytes, 1000u * 4096);
  EXPECT_EQ(info.FreeBytes, 250u * 4096);
  EXPECT_EQ(info.DiskSignature, 0x5A454C01u);  // the default signature of disk 1
  EXPECT_EQ(info.Flags, 0u);
  EXPECT_EQ(info.Reserved, 0u);
}

TEST_F(EnvVolume, OpenHandleGivesTheSameRecord) {
  EnvVolumeInfo byPath, byHandle;
  ASSERT_EQ(EnvVolumeGetInfo(u"\\??\\C:", nullptr, &byPath), STATUS_SUCCESS);
  HANDLE h = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\C:", &h), STATUS_SUCCESS);
  ASSERT_EQ(EnvVolumeGetInfo(nullptr, h, &byHandle), STATUS_SUCCESS);
  // A query by handle leaves the handle open; closing it remains the caller's task.
  EnvDeviceClose(h);
  // Neither record was initialised here, so equality of all bytes relies on the call filling the
  // whole record, unused label space included.
  EXPECT_EQ(std::memcmp(&byPath, &byHandle, sizeof(byPath)), 0);
  EXPECT_EQ(byPath.DiskSignature, 0x5A454C00u);
}

TEST_F(EnvVolume, SubstLetterIsMarked) {
  EnvVolumeInfo info;
  EnvVolumeGetInfo(u"\\??\\S:", nullptr, &info);
  // Equality, not a bit test: the path-attributes flag must be the only one set.
  EXPECT_EQ(info.Flags, ENV_VOLUME_FLAG_PATH_ATTRIBUTES);
}

TEST_F(EnvVolume, LabelOf64CharactersDoesNotFit) {
  EnvVolumeInfo info;
  EXPECT_EQ(EnvVolumeGetInfo(u"\\??\\D:", nullptr, &info), STATUS_BUFFER_TOO_SMALL);
  // The label is left out; the fields copied after it are still filled.
  EXPECT_EQ(info.Label[0], 0);
  EXPECT_EQ(info.SerialNumber, 0x2D3E4F50u);
  EXPECT_EQ(std::u16string(info.FileSystemName), u"FAT32");
  EXPECT_GT(info.MaximumComponentLength, 0u);
  EXPECT_EQ(info.DeviceType, 0u);  // not asked for after the failure
  WCHAR label[65];
  ULONG serial = 0;
  // 128 bytes hold the 64 characters but not the terminator, so this is refused. The next call
  // offers all 130 bytes and succeeds.
  EXPECT_EQ(EnvVolumeGetInformation(u"\\??\\D:", nullptr, label, sizeof(label) - 2, &serial, nullptr, nullptr,
                                    nullptr, 0),
            STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(EnvVolumeGetInformation(u"\\??\\D:", nullptr, label, sizeof(label), &serial, nullptr, nullptr, nullptr, 0),
            STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(label), std::u16string(64, u'L'));
  EXPECT_EQ(serial, 0x2D3E4F50u);
}

TEST_F(EnvVolume, MissingVolumeLeavesAZeroRecord) {
  EnvVolumeInfo info;
  std::memset(&info, 0xCC, sizeof(info));
  // The record is cleared even when the volume cannot be opened, so a caller that overlooks the
  // status sees zeros and not old stack data.
  EXPECT_LT(EnvVolumeGetInfo(u"\\??\\Q:", nullptr, &info), 0);
  const EnvVolumeInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
}

TEST_F(EnvVolume, PathAndHandleTogetherAreRefused) {
  HANDLE h = nullptr;
  // The handle is valid and belongs to the same volume, so the refusals below can only come from
  // giving both.
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\E:", &h), STATUS_SUCCESS);
  EnvVolumeInfo info;
  // Nonzero start values show that a refused device type query still writes its outputs: all ones
  // for the type, 0 for the characteristics.
  ULONG type = 1, characteristics = 1, serial = 0;
  WCHAR label[64];
  EXPECT_EQ(EnvVolumeGetInfo(u"\\??\\E:", h, &info), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(EnvVolumeGetInformation(u"\\??\\E:", h, label, sizeof(label), &serial, nullptr, nullptr, nullptr, 0),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(EnvVolumeGetDeviceType(u"\\??\\E:", h, &type, &characteristics), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(type, 0xFFFFFFFFu);
  EXPECT_EQ(characteristics, 0u);
  EXPECT_EQ(EnvVolumeGetSize(u"\\??\\E:", h, nullptr, nullptr, nullptr, nullptr), STATUS_INVALID_PARAMETER);
  EnvDeviceClose(h);
}

TEST_F(EnvVolume, DeviceTypeAndSizeQueries) {
  ULONG type = 0, characteristics = 0;
  ASSERT_EQ(EnvVolumeGetDeviceType(u"\\??\\E:", nullptr, &type, &characteristics), STATUS_SUCCESS);
  EXPECT_EQ(type, 7u);
  type = 0;
  characteristics = 5;
  EXPECT_LT(EnvVolumeGetDeviceType(u"\\??\\Q:", nullptr, &type, &characteristics), 0);
  EXPECT_EQ(type, 0xFFFFFFFFu);
  EXPECT_EQ(characteristics, 0u);

  ULONG bytesPerSector = 0;
  ULONGLONG total = 0;
  // Outputs passed as null are skipped. The total is a count of clusters here, 1000, whereas
  // TotalBytes in the record is in bytes.
  ASSERT_EQ(EnvVolumeGetSize(u"\\??\\E:", nullptr, nullptr, &bytesPerSector, nullptr, &total), STATUS_SUCCESS);
  EXPECT_EQ(bytesPerSector, 512u);
  EXPECT_EQ(total, 1000u);
}

// ---- attributes and times -------------------------------------------------------

class EnvAttributes : public EnvMachineTest {
 protected:
  void SetUp() override {
    EnvMachineTest::SetUp();
    HANDLE h;
    ASSERT_EQ(EnvFileCreateW(kPath, GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
    // Closed before the test body starts, so the functions under test open the file by path
    // themselves.
    EnvFileClose(h);
  }
  // Goes to NtQueryAttributesFile directly, so the result does not depend on the helpers being
  // tested. It returns a value and therefore uses EXPECT; after a failure the caller gets a zeroed
  // record.
  FILE_BASIC_INFORMATION Query() {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, kPath);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    FILE_BASIC_INFORMATION info{};
    EXPECT_EQ(NtQueryAttributesFile(&oa, &info), STATUS_SUCCESS);
    return info;
  }
  static constexpr const WCHAR* kPath = u"\\??\\E:\\attr.bin";
};

TEST_F(EnvAttributes, MaskAndNormal) {
  struct Case {
    ULONG set;
    ULONG reported;  // the machine reports normal only when no other bit is set
  };
  // The rows run in order on one file, each starting from the attributes left by the row before.
  // That is how the second row shows 0 clearing read-only, although NT itself takes a zero
  // attribute field as "leave unchanged". In the third row 0x11 loses the directory bit 0x10 and
  // leaves 0x01; where nothing remains, normal (0x80) is reported.
  const Case cases[] = {
      {FILE_ATTRIBUTE_READONLY, 0x01},
      {0, 0x80},      // clears read-only
      {0x11, 0x01},   // the directory bit is dropped
      {0x27, 0x27},
      {0x08, 0x80},   // volume label dropped
      {0x40, 0x80},
      {0x2100, 0x2100},
      {0xFFFFFFFFu, 0x3127},  // the machine keeps only what a file system can set
  };
  for (const Case& c : cases) {
    ASSERT_EQ(EnvFileSetAttributesW(kPath, c.set), STATUS_SUCCESS) << std::hex << c.set;
    EXPECT_EQ(Query().FileAttributes, c.reported) << std::hex << c.set;
  }
}

TEST_F(EnvAttributes, OnlyTheGivenTimesChange) {
  const FILE_BASIC_INFORMATION before = Query();
  LARGE_INTEGER written;
  // 36,000,000,000 units of 100 ns are one hour.
  written.QuadPart = before.LastWriteTime.QuadPart - 36000000000LL;
  // A null pointer means that this time stays as it is; only the write time is given.
  ASSERT_EQ(EnvFileSetBasicInfoW(kPath, nullptr, nullptr, &written, nullptr, FILE_ATTRIBUTE_ARCHIVE),
            STATUS_SUCCESS);
  const FILE_BASIC_INFORMATION after = Query();
  EXPECT_EQ(after.LastWriteTime.QuadPart, written.QuadPart);
  EXPECT_EQ(after.CreationTime.QuadPart, before.CreationTime.QuadPart);
  EXPECT_EQ(after.LastAccessTime.QuadPart, before.LastAccessTime.QuadPart);
  EXPECT_EQ(after.FileAttributes, (ULONG)FILE_ATTRIBUTE_ARCHIVE);

  LARGE_INTEGER times[4];
  // Four times one second apart, so two swapped arguments would show up. The order is creation,
  // access, write, change.
  for (int i = 0; i < 4; ++i) times[i].QuadPart = 130000000000000000LL + i * 10000000LL;
  ASSERT_EQ(EnvFileSetBasicInfoW(kPath, &times[0], &times[1], &times[2], &times[3], 0), STATUS_SUCCESS);
  const FILE_BASIC_INFORMATION all = Query();
  EXPECT_EQ(all.CreationTime.QuadPart, times[0].QuadPart);
  EXPECT_EQ(all.LastAccessTime.QuadPart, times[1].QuadPart);
  EXPECT_EQ(all.LastWriteTime.QuadPart, times[2].QuadPart);
  EXPECT_EQ(all.ChangeTime.QuadPart, times[3].QuadPart);
}

TEST_F(EnvAttributes, MissingFileReportsTheOpen) {
  // Both calls report a negative status for a file that does not exist.
  EXPECT_LT(EnvFileSetAttributesW(u"\\??\\E:\\nothing.bin", 0), 0);
  EXPECT_LT(EnvFileSetBasicInfoW(u"\\??\\E:\\nothing.bin", nullptr, nullptr, nullptr, nullptr, 0), 0);
}

}  // namespace
