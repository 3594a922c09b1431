// The drive roots, their kinds, volume information, free space and letter case.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"
#include "tests/win32/drives_machine.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::kDrivesMachine;
using win32test::Win32Machine;

// Asks a simulated machine for its drive letters, drive kinds, volume data and free space, and
// checks how letter case is changed under the code page. The expected values follow from the
// shared machine text, so a change there has to be matched here. Buffers are filled beforehand,
// where it matters, to show whether a call wrote to them.
TEST(Win32Drives, LogicalDriveStringsListEveryVolumeInLetterOrder) {
  Win32Machine m(kDrivesMachine);
  // Six roots of four characters, NUL included, make 24, and the closing NUL makes 25. The length
  // is given because the text would otherwise end at its first NUL.
  const std::string expected("C:\\\0D:\\\0E:\\\0F:\\\0G:\\\0R:\\\0\0", 25);
  char buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  ASSERT_EQ(GetLogicalDriveStringsA(sizeof buffer, buffer), 24u);
  EXPECT_EQ(std::string(buffer, 25), expected);
  char16_t wide[25];
  // The wide call counts characters, not bytes; 25 is an exact fit.
  ASSERT_EQ(GetLogicalDriveStringsW(25, wide), 24u);
  EXPECT_EQ(wide[0], u'C');
  // Each root takes four places, so index 20 starts the sixth one.
  EXPECT_EQ(wide[20], u'R');
  EXPECT_EQ(wide[24], 0);
  // Bit 0 is A:, so C: is bit 2 and R: is bit 17.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 17));

  // Too small: the size needed, and nothing written.
  char small[24];
  std::fill(std::begin(small), std::end(small), 'x');
  // On success the result leaves out the closing NUL (24), but the size needed includes it (25). A
  // caller must allow for that difference.
  EXPECT_EQ(GetLogicalDriveStringsA(sizeof small, small), 25u);
  EXPECT_EQ(small[0], 'x');
}

TEST(Win32Drives, DriveTypes) {
  Win32Machine m(kDrivesMachine);
  struct Case {
    const char* root;
    UINT type;
  };
  // Case and a missing backslash do not matter here, but a folder below the root is not a root. A
  // null pointer stands for the root of the current directory, a fixed drive on this machine.
  const Case cases[] = {
      {"C:\\", DRIVE_FIXED},    {"d:\\", DRIVE_FIXED},        {"E:", DRIVE_FIXED},
      {"F:\\", DRIVE_CDROM},    {"G:\\", DRIVE_CDROM},        {"R:\\", DRIVE_RAMDISK},
      {"Q:\\", DRIVE_NO_ROOT_DIR}, {"C:\\WINDOWS", DRIVE_NO_ROOT_DIR}, {"", DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_FIXED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root ? c.root : "(null)");
    EXPECT_EQ(GetDriveTypeA(c.root), c.type);
  }
  EXPECT_EQ(GetDriveTypeW(u"R:\\"), static_cast<UINT>(DRIVE_RAMDISK));
}

TEST(Win32Drives, VolumeInformation) {
  Win32Machine m(kDrivesMachine);
  struct Case {
    const char* root;
    bool ok;
    const char* label;
    const char* fs;
    DWORD serial;
    DWORD error;
  };
  // Stricter than the drive type query: "C:" without its backslash is an invalid name. The machine
  // text gives no file system for E: and R:, so NTFS and FAT are what the machine fills in.
  const Case cases[] = {
      {"C:\\", true, "System", "NTFS", 0x5A454343, 0},
      {"d:\\", true, "Data", "FAT32", 0x5A454444, 0},
      {"E:\\", true, "", "NTFS", 0x5A454545, 0},
      {"R:\\", true, "SCRATCH", "FAT", 0x5A455252, 0},
      {"F:\\", false, "", "", 0, ERROR_NOT_READY},  // no disc in the tray
      {"C:", false, "", "", 0, ERROR_INVALID_NAME},
      {"C:\\WINDOWS\\", false, "", "", 0, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    // Filled beforehand so that the empty label of E: can only come from the call.
    char label[261] = "untouched";
    char fs[32] = "untouched";
    DWORD serial = 0, maxComponent = 0, flags = 0;
    BOOL ok = GetVolumeInformationA(c.root, label, sizeof label, &serial, &maxComponent, &flags, fs, sizeof fs);
    ASSERT_EQ(ok != FALSE, c.ok);
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), c.error);
      // After a failure only the error code is checked, not the buffers.
      continue;
    }
    EXPECT_STREQ(label, c.label);
    EXPECT_STREQ(fs, c.fs);
    EXPECT_EQ(serial, c.serial);
    EXPECT_EQ(maxComponent, 255u);
  }

  // "System" needs seven places with its NUL, so six is one too few.
  char tiny[6];
  EXPECT_FALSE(GetVolumeInformationA("C:\\", tiny, sizeof tiny, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  char16_t wide[8];
  ASSERT_TRUE(GetVolumeInformationW(u"C:\\", wide, 8, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(std::u16string(wide), u"System");
}

TEST(Win32Drives, FreeSpace) {
  Win32Machine m(kDrivesMachine);
  ULARGE_INTEGER available{}, total{}, free{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, &free));
  // A cluster is 8 sectors of 512 bytes, so 4096 bytes; 8192 of them make 32 MiB, and the 2048
  // free ones 8 MiB.
  EXPECT_EQ(total.QuadPart, 8192ull * 4096);
  EXPECT_EQ(available.QuadPart, 2048ull * 4096);
  EXPECT_EQ(free.QuadPart, 2048ull * 4096);
  // Any folder of the drive names it; null pointers are skipped.
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\WINDOWS\\system32", &available, nullptr, nullptr));
  EXPECT_EQ(available.QuadPart, 2048ull * 4096);

  EXPECT_FALSE(GetDiskFreeSpaceExA("F:\\", &available, &total, &free));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
  EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &available, &total, &free));
}

TEST(Win32Drives, ErrorModeIsKept) {
  UINT first = SetErrorMode(SEM_FAILCRITICALERRORS);
  // Each call returns the mode it replaces, so this one shows what was set and puts the earlier
  // mode back.
  EXPECT_EQ(SetErrorMode(first), static_cast<UINT>(SEM_FAILCRITICALERRORS));
}

TEST(Win32Drives, LetterCaseByTheCodePage) {
  Win32Machine m;
  struct Case {
    const char* text;
    const char* upper;
    const char* lower;
  };
  const Case cases[] = {
      {"Data", "DATA", "data"},
      {"\xe4pfel 1", "\xc4PFEL 1", "\xe4pfel 1"},  // 1252: a-umlaut
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string up = c.text, low = c.text;
    // The length is passed in, so no NUL is needed and an empty text gives 0.
    EXPECT_EQ(CharUpperBuffA(up.data(), static_cast<DWORD>(up.size())), up.size());
    CharLowerBuffA(low.data(), static_cast<DWORD>(low.size()));
    EXPECT_EQ(up, c.upper);
    EXPECT_EQ(low, c.lower);
  }
  char16_t wide[] = u"Grüße";
  CharUpperBuffW(wide, 5);
  // The change is made in place, one character for one, so ß, which has no single capital in the
  // code page, stays as it is.
  EXPECT_EQ(std::u16string(wide), u"GRÜßE");
}

}  // namespace
