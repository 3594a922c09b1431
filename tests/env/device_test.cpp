// Raw volumes and drives: the open fallback, positioned reads and writes, control codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// Exercises raw access to volumes and physical drives through handles from EnvDeviceOpenW. Faults
// added to the machine make chosen opens fail, and the kernel log's open events then show how many
// attempts were made under each spelling of the path. The other tests compare sectors with the
// simulator's own fill pattern, or write a pattern and read it back.
class EnvDevice : public EnvMachineTest {
 protected:
  void Fault(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ASSERT_TRUE(zeltest::AddFault(M(), line));
  }
  // Open events of the kernel log that name `path` exactly.
  size_t OpensOf(const std::string& path) {
    size_t n = 0;
    for (const std::string& e : ntsim::EventsOfKind("open")) {
      // The space after the path ends the name, so counting "E:" does not also count "E:\".
      if (e.rfind("open " + path + " ", 0) == 0) ++n;
    }
    return n;
  }
};

TEST_F(EnvDevice, OpenVolumeAndDrive) {
  // The mixed-case PhysicalDrive1 must open as well as the upper-case form.
  for (const WCHAR* path : {u"\\??\\E:", u"\\??\\C:", u"\\??\\PHYSICALDRIVE0", u"\\??\\PhysicalDrive1"}) {
    HANDLE h = nullptr;
    ASSERT_EQ(EnvDeviceOpenW(path, &h), STATUS_SUCCESS);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(EnvDeviceClose(h), STATUS_SUCCESS);
  }
}

TEST_F(EnvDevice, MissingDeviceReportsTheLastAttempt) {
  HANDLE h = nullptr;
  EXPECT_LT(EnvDeviceOpenW(u"\\??\\PHYSICALDRIVE7", &h), 0);
  // A failed open overwrites the caller's handle, here nullptr, with INVALID_HANDLE_VALUE.
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

TEST_F(EnvDevice, TrailingBackslashIsRetriedOnceWithoutIt) {
  Fault({"open \\??\\E:\\ status=0xC0000022"});
  HANDLE h = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\E:\\", &h), STATUS_SUCCESS);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  // The faulted spelling is tried 16 times before the backslash is dropped; the plain name then
  // opens at the first attempt.
  EXPECT_EQ(OpensOf("\\??\\E:\\"), 16u);
  EXPECT_EQ(OpensOf("\\??\\E:"), 1u);
  EnvDeviceClose(h);
}

TEST_F(EnvDevice, NoSecondRetry) {
  // Neither "E:\\" nor "E:\" opens: 16 attempts each, then the last status.
  Fault({"open \\??\\E:\\\\ status=0xC0000022", "open \\??\\E:\\ status=0xC0000043"});
  HANDLE h = nullptr;
  // The two faults carry different statuses so that the result tells which spelling was reported:
  // the sharing violation belongs to the second one. Only one backslash is ever removed, so "E:"
  // is not tried.
  EXPECT_EQ(EnvDeviceOpenW(u"\\??\\E:\\\\", &h), STATUS_SHARING_VIOLATION);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpensOf("\\??\\E:\\\\"), 16u);
  EXPECT_EQ(OpensOf("\\??\\E:\\"), 16u);
  EXPECT_EQ(OpensOf("\\??\\E:"), 0u);
}

TEST_F(EnvDevice, ReadsAtOffsetsAndAtTheCurrentPosition) {
  HANDLE h = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\E:", &h), STATUS_SUCCESS);
  std::vector<UCHAR> sector(512);
  struct Step {
    ULONGLONG offset;
    uint64_t sectorInPartition;
  };
  // All ones reads on from where the last read ended.
  const Step steps[] = {{512 * 5, 5}, {ENV_DEVICE_CURRENT_OFFSET, 6}, {0, 0}, {ENV_DEVICE_CURRENT_OFFSET, 1}};
  for (const Step& s : steps) {
    ULONG count = 0;
    ASSERT_EQ(EnvDeviceRead(h, s.offset, sector.data(), 512, &count, 0), STATUS_SUCCESS);
    EXPECT_EQ(count, 512u);
    std::vector<UCHAR> expect(512);
    ntsim::FillSector(1, 1, s.sectorInPartition, expect.data());
    EXPECT_EQ(sector, expect) << "sector " << s.sectorInPartition;
  }
  EnvDeviceClose(h);
}

TEST_F(EnvDevice, WriteThenReadBackRaw) {
  HANDLE h = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\PHYSICALDRIVE1", &h), STATUS_SUCCESS);
  // The read buffer starts as zeros, so it can equal the written 0x5A bytes only if the read
  // filled it.
  std::vector<UCHAR> out(1024, 0x5A), back(1024);
  ULONG count = 0;
  ASSERT_EQ(EnvDeviceWrite(h, 512ull * 3000, out.data(), 1024, &count, 0), STATUS_SUCCESS);
  EXPECT_EQ(count, 1024u);
  ASSERT_EQ(EnvDeviceRead(h, 512ull * 3000, back.data(), 1024, &count, 0), STATUS_SUCCESS);
  EXPECT_EQ(back, out);
  EnvDeviceClose(h);
}

TEST_F(EnvDevice, FailedPositioningIsReported) {
  HANDLE h = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\E:", &h), STATUS_SUCCESS);
  UCHAR buffer[512];
  // Offsets above the signed 64-bit range cannot be positioned to.
  for (ULONGLONG offset : {0x8000000000000000ull, 0xFFFFFFFF00000000ull}) {
    // The start value 77 shows that a failed call sets the count to zero itself; it is set again
    // before the write for the same reason.
    ULONG count = 77;
    EXPECT_EQ(EnvDeviceRead(h, offset, buffer, 512, &count, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(count, 0u);
    count = 77;
    EXPECT_EQ(EnvDeviceWrite(h, offset, buffer, 512, &count, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(count, 0u);
  }
  EnvDeviceClose(h);
}

TEST_F(EnvDevice, ControlCodes) {
  HANDLE drive = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\PHYSICALDRIVE0", &drive), STATUS_SUCCESS);
  DISK_GEOMETRY geometry{};
  ULONG returned = 0;
  ASSERT_EQ(EnvDeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof(geometry),
                               &returned, 0),
            STATUS_SUCCESS);
  EXPECT_EQ(returned, sizeof(geometry));
  EXPECT_EQ(geometry.BytesPerSector, 512u);
  EnvDeviceClose(drive);

  HANDLE volume = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\D:", &volume), STATUS_SUCCESS);
  PARTITION_INFORMATION partition{};
  ASSERT_EQ(EnvDeviceIoControl(volume, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &partition, sizeof(partition),
                               &returned, 0),
            STATUS_SUCCESS);
  // Type 0x0C is a FAT32 partition addressed by LBA.
  EXPECT_EQ(partition.PartitionType, 0x0C);
  // File-system codes go through EnvFileIoControl, unlike the disk codes above. The volume is
  // locked before it is dismounted.
  EXPECT_EQ(EnvFileIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned), STATUS_SUCCESS);
  EXPECT_EQ(EnvFileIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned), STATUS_SUCCESS);
  EnvDeviceClose(volume);
}

}  // namespace
