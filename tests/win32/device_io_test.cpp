// Drives and volumes opened by their device names, their control codes, and reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"
#include "tests/win32/drives_machine.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::kDrivesMachine;
using win32test::Win32Machine;

// Opens drives, volumes and a file on a simulated machine and checks what control codes and reads
// return through the handle. The shared machine text fixes the layout, and the expected offsets
// and lengths are worked out from it. Failing calls are checked for their error code and, where it
// matters, for a byte count reset to 0. Handles are closed within the test that opened them.
HANDLE OpenDevice(const char* name) {
  return CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(Win32DeviceIo, PhysicalDrivesOpenByNumber) {
  Win32Machine m(kDrivesMachine);
  struct Case {
    const char* name;
    bool opens;
  };
  // The machine has disks 0 and 2 but no disk 1, so a gap in the numbers must not shift the later
  // ones. Upper and lower case in the device name make no difference.
  const Case cases[] = {
      {"\\\\.\\PHYSICALDRIVE0", true}, {"\\\\.\\PHYSICALDRIVE1", false}, {"\\\\.\\PhysicalDrive2", true},
      {"\\\\.\\PHYSICALDRIVE9", false}, {"\\\\.\\C:", true},             {"\\\\.\\Q:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = OpenDevice(c.name);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    if (h != INVALID_HANDLE_VALUE) EXPECT_TRUE(CloseHandle(h));
    else EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

TEST(Win32DeviceIo, GeometryLengthAndPartitionInformation) {
  Win32Machine m(kDrivesMachine);
  HANDLE drive = OpenDevice("\\\\.\\PHYSICALDRIVE0");
  ASSERT_NE(drive, INVALID_HANDLE_VALUE);
  DISK_GEOMETRY g{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr));
  EXPECT_EQ(returned, sizeof g);
  // One cylinder is 255 * 63 * 512 = 8,225,280 bytes, and 64 MiB holds 8.16 of them, rounded down
  // to 8. The geometry therefore gives less than the true size, which only the length query below
  // reports in full.
  EXPECT_EQ(g.Cylinders.QuadPart, 8);
  EXPECT_EQ(g.TracksPerCylinder, 255u);
  EXPECT_EQ(g.SectorsPerTrack, 63u);
  EXPECT_EQ(g.BytesPerSector, 512u);
  GET_LENGTH_INFORMATION length{};
  ASSERT_TRUE(
      DeviceIoControl(drive, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr));
  EXPECT_EQ(length.Length.QuadPart, 64ll << 20);
  // Too small a buffer, as the platform reports it.
  EXPECT_FALSE(DeviceIoControl(drive, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, 8, &returned, nullptr));
  // Eight bytes cannot hold the structure; the call fails and sets the count to 0.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(returned, 0u);
  CloseHandle(drive);

  struct Case {
    const char* volume;
    int64_t start;
    int64_t length;
    uint32_t number;
    uint8_t type;
  };
  // Offsets are in sectors of 512 bytes. The first partition of disk 0 covers sectors 2048 to
  // 67583, the extended one starts at 67584, and the logical one 2048 further on, at 69632. The
  // disk has 131072 sectors, which leaves 61440 for D:. The extended partition takes no number of
  // its own, so D: is number 2. On disk 2, 32768 - 2048 leaves 30720 for E:.
  const Case cases[] = {
      {"\\\\.\\C:", 2048ll * 512, 32ll << 20, 1, 0x07},
      {"\\\\.\\D:", 69632ll * 512, 61440ll * 512, 2, 0x0B},
      {"\\\\.\\E:", 2048ll * 512, 30720ll * 512, 1, 0x07},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    HANDLE h = OpenDevice(c.volume);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    PARTITION_INFORMATION p{};
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &p, sizeof p, &returned, nullptr));
    EXPECT_EQ(p.StartingOffset.QuadPart, c.start);
    EXPECT_EQ(p.PartitionLength.QuadPart, c.length);
    EXPECT_EQ(p.PartitionNumber, c.number);
    EXPECT_EQ(p.PartitionType, c.type);
    CloseHandle(h);
  }
}

TEST(Win32DeviceIo, ControlFaultsAndVolumesWithoutDisk) {
  Win32Machine m(kDrivesMachine);
  // Aimed at one control code on C:, 0x74004, which is IOCTL_DISK_GET_PARTITION_INFO; opening the
  // volume still works.
  m.AddFault("ioctl \\??\\C: offset=0x74004-0x74005 status=STATUS_IO_DEVICE_ERROR");
  HANDLE h = OpenDevice("\\\\.\\C:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  PARTITION_INFORMATION p{};
  // Starts at 7 so that the 0 expected later must have been written by the failing call.
  DWORD returned = 7;
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &p, sizeof p, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_DEVICE));
  EXPECT_EQ(returned, 0u);
  CloseHandle(h);

  // A RAM disk and a CD/DVD drive have no partition.
  for (const char* name : {"\\\\.\\R:", "\\\\.\\F:"}) {
    SCOPED_TRACE(name);
    h = OpenDevice(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Both volumes open normally; only the partition query fails.
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, &p, sizeof p, &returned, nullptr));
    CloseHandle(h);
  }
}

TEST(Win32DeviceIo, ReadFileToTheEnd) {
  Win32Machine m;
  m.WriteFile('C', "note.txt", {'a', 'b', 'c'});
  HANDLE h = CreateFileA("C:\\note.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD got = 0;
  // Fewer bytes than asked for is still success, so the count and not the buffer size tells how
  // much is valid.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "abc");
  // At the end of the file the call succeeds with 0 bytes; a loop has to stop on the count, not on
  // a failure.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);
  CloseHandle(h);
  EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
