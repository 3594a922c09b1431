// The declarations carry the platform's own numbers: the ones the native
// side passes as combined values are pinned here.
#include <gtest/gtest.h>

#include "platform/nt/nt.h"

namespace {

// Compares named constants and their combinations with literal numbers, then checks how the
// severity macros sort status codes. Both tests are tables with a loop, so a new value needs just
// a new row. The literals are written out on purpose: deriving them from the same names would make
// a wrong declaration agree with itself.
TEST(NtValues, CombinedValuesOfTheNativeSide) {
  struct Case {
    const char* what;
    // One unsigned 32-bit type takes flags, enumerators and control codes alike, including values
    // with the top bit set such as 0xC0000080.
    uint32_t actual;
    uint32_t expected;
  };
  // Option rows are plain ORs: 0x20 | 0x100 = 0x120, and the directory bit 1 makes 0x121. Control
  // codes pack device << 16, access << 14, function << 2 and method, so 0x7405C is device 7,
  // access 1, function 0x17, method 0.
  const Case cases[] = {
      {"open options", FILE_SYNCHRONOUS_IO_NONALERT | FILE_COMPLETE_IF_OPLOCKED, 0x120},
      {"directory create options", FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_COMPLETE_IF_OPLOCKED,
       0x121},
      {"directory search options", FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
       0x4021},
      {"attribute set options", FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, 0x4020},
      {"registry access", KEY_READ | KEY_WRITE, 0x2001F},
      {"keyboard access", GENERIC_READ | SYNCHRONIZE, 0x80100000},
      {"raw access", GENERIC_READ | GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0xC0000080},
      {"delete access", DELETE, 0x10000},
      {"generic file read", FILE_GENERIC_READ, 0x120089},
      {"generic file write", FILE_GENERIC_WRITE, 0x120116},
      {"all file access", FILE_ALL_ACCESS, 0x1F01FF},
      {"key all access", KEY_ALL_ACCESS, 0xF003F},
      {"settable attributes", FILE_ATTRIBUTE_VALID_SET_FLAGS, 0x31A7},
      {"overwrite-if", FILE_OVERWRITE_IF, 5},
      {"case-insensitive", OBJ_CASE_INSENSITIVE, 0x40},
      {"lock volume", FSCTL_LOCK_VOLUME, 0x90018},
      {"dismount volume", FSCTL_DISMOUNT_VOLUME, 0x90020},
      {"extended access", FSCTL_ALLOW_EXTENDED_DASD_IO, 0x90083},
      {"drive geometry", IOCTL_DISK_GET_DRIVE_GEOMETRY, 0x70000},
      {"partition information", IOCTL_DISK_GET_PARTITION_INFO, 0x74004},
      {"drive layout", IOCTL_DISK_GET_DRIVE_LAYOUT, 0x7400C},
      {"disk length", IOCTL_DISK_GET_LENGTH_INFO, 0x7405C},
      {"keyboard indicators", IOCTL_KEYBOARD_QUERY_INDICATORS, 0xB0040},
      {"file-system device type", DEVICE_TYPE_FROM_CTL_CODE(FSCTL_LOCK_VOLUME), FILE_DEVICE_FILE_SYSTEM},
      {"disk device type", DEVICE_TYPE_FROM_CTL_CODE(IOCTL_DISK_GET_DRIVE_LAYOUT), FILE_DEVICE_DISK},
      {"shutdown privilege", SE_SHUTDOWN_PRIVILEGE, 19},
      {"backup privilege", SE_BACKUP_PRIVILEGE, 17},
      {"restore privilege", SE_RESTORE_PRIVILEGE, 18},
      {"take-ownership privilege", SE_TAKE_OWNERSHIP_PRIVILEGE, 9},
      {"reboot", ShutdownReboot, 1},
      {"partial value information", KeyValuePartialInformation, 2},
      {"both-names directory information", FileBothDirectoryInformation, 3},
      {"network open information", FileNetworkOpenInformation, 34},
      {"attribute information", FileFsAttributeInformation, 5},
  };
  // The label goes into the message because two bare numbers would not tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(NtValues, StatusSeverities) {
  struct Case {
    NTSTATUS status;
    // The flags are not exclusive: success is true for both the success and the informational
    // severity, so STATUS_OBJECT_NAME_EXISTS sets two of them.
    bool success, information, warning, error;
  };
  // A pending operation counts as success although it has not finished, while
  // STATUS_BUFFER_OVERFLOW is a warning and fails NT_SUCCESS even when a call has delivered
  // partial data.
  const Case cases[] = {
      {STATUS_SUCCESS, true, false, false, false},          {STATUS_PENDING, true, false, false, false},
      {STATUS_OBJECT_NAME_EXISTS, true, true, false, false}, {STATUS_BUFFER_OVERFLOW, false, false, true, false},
      {STATUS_NO_MORE_FILES, false, false, true, false},    {STATUS_BREAKPOINT, false, false, true, false},
      {STATUS_END_OF_FILE, false, false, false, true},      {STATUS_INSUFFICIENT_RESOURCES, false, false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NT_SUCCESS(c.status), c.success) << std::hex << c.status;
    EXPECT_EQ(NT_INFORMATION(c.status), c.information) << std::hex << c.status;
    EXPECT_EQ(NT_WARNING(c.status), c.warning) << std::hex << c.status;
    EXPECT_EQ(NT_ERROR(c.status), c.error) << std::hex << c.status;
  }
}

}  // namespace
