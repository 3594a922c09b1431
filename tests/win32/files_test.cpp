// Files by Win32 path on the machine's volumes.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.h"
#include "tests/win32/win32_machine.h"
#include "tests/support/text.h"

namespace {

using win32test::Win32Machine;

// Share mode 0 gives the handle sole use of the file until it is closed. The caller owns the
// handle and must read GetLastError before making another call that could change it.
HANDLE Create(const char* path, DWORD disposition) {
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Put(const char* path, const std::string& text) {
  HANDLE h = Create(path, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // WriteFile may report success with a short count, so the count is compared with the text's
  // length as well.
  bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  // CloseHandle stands first in the condition so that the handle is closed even when the write
  // failed. With the operands swapped, a failed write would leave the file open and held.
  return CloseHandle(h) && ok;
}

TEST(Win32Files, CreateWriteAndTheDispositions) {
  Win32Machine m;
  ASSERT_TRUE(Put("C:\\job.txt", "first"));
  EXPECT_EQ(zeltest::TextOf(m.ReadFile('C', "job.txt")), "first");

  // Names are found in any letter case; an existing file says so.
  HANDLE h = Create("c:\\JOB.TXT", CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // CREATE_ALWAYS succeeds on an existing file and still sets the last error, so here a non-zero
  // error goes with a valid handle.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(h);
  EXPECT_TRUE(m.Exists('C', "job.txt"));
  // Opening with CREATE_ALWAYS cut the file from the five bytes of "first" to none, though nothing
  // was written.
  EXPECT_EQ(m.ReadFile('C', "job.txt").size(), 0u);

  struct Case {
    const char* path;
    DWORD disposition;
    DWORD error;
  };
  // The rows rely on job.txt being left on the machine by the steps above: CREATE_NEW fails
  // because of it. In the last row the path is good and 9 lies outside the dispositions 1 to 5, so
  // the parameter alone is refused.
  const Case cases[] = {
      {"C:\\job.txt", CREATE_NEW, ERROR_FILE_EXISTS},
      {"C:\\none.txt", OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
      {"C:\\no\\such.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"job.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\WINDOWS", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"C:\\bad|name", CREATE_ALWAYS, ERROR_INVALID_NAME},
      {"C:\\job.txt", 9, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Create(c.path, c.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(Win32Files, WriteFaultsComeBackAsErrors) {
  Win32Machine m;
  m.AddFault("write \\??\\C:\\full.txt status=STATUS_DISK_FULL");
  HANDLE h = Create("C:\\full.txt", CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starting from 7 shows that the failing WriteFile itself sets the count to 0.
  DWORD written = 7;
  EXPECT_FALSE(WriteFile(h, "abc", 3, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(CloseHandle(h));
  // The first close ended the handle's life, so the same value is now refused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Win32Files, DeleteFile) {
  Win32Machine m;
  ASSERT_TRUE(Put("C:\\gone.txt", "x"));
  EXPECT_TRUE(DeleteFileA("C:\\GONE.txt"));
  EXPECT_FALSE(m.Exists('C', "gone.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\gone.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Win32Files, MoveFileExRenamesWithinAVolume) {
  Win32Machine m;
  ASSERT_TRUE(Put("C:\\a.tmp", "new"));
  ASSERT_TRUE(Put("C:\\a.xml", "old"));
  EXPECT_FALSE(MoveFileExA("C:\\a.tmp", "C:\\a.xml", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // MOVEFILE_REPLACE_EXISTING rules out an existing target as the cause. What remains is the
  // change of volume, which needs a copy that these flags do not allow.
  EXPECT_FALSE(MoveFileExA("C:\\a.tmp", "E:\\a.xml", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));

  // An open target is not replaced; a closed one is.
  HANDLE held = CreateFileA("C:\\a.xml", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The open handle shares reading but not deletion, and replacing the target would delete it.
  EXPECT_FALSE(MoveFileExA("C:\\a.tmp", "C:\\a.xml", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(held);
  ASSERT_TRUE(MoveFileExA("C:\\a.tmp", "C:\\a.xml", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(m.Exists('C', "a.tmp"));
  EXPECT_EQ(zeltest::TextOf(m.ReadFile('C', "a.xml")), "new");

  // The source went away with the successful move above, so the missing file is a.tmp, not the
  // target.
  EXPECT_FALSE(MoveFileExA("C:\\a.tmp", "C:\\b.xml", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileExA("C:\\WINDOWS", "C:\\W", 0));  // folders are not moved
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Win32Files, SystemDirectory) {
  char buffer[64];
  // On success the count leaves out the NUL: 3 for the drive and root, 7 for WINDOWS, 1 for the
  // backslash and 8 for system32 make 19.
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS\\system32");
  EXPECT_EQ(GetSystemDirectoryA(buffer, 19), 20u);  // no room for the NUL: the size needed
  // Twenty units are the smallest buffer that fits: 19 characters and the NUL.
  char16_t wide[20];
  EXPECT_EQ(GetSystemDirectoryW(wide, 20), 19u);
  EXPECT_EQ(std::u16string(wide), u"C:\\WINDOWS\\system32");
}

}  // namespace
