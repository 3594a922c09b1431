// Files: open, create, read, write, sizes, positions, control, deletion, and the 8-bit twins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// Covers the file functions on volume E: of the simulated machine, from creation to deletion, in
// both the UTF-16 and the 8-bit forms. Tests that need an existing file call MakeFile first, whose
// counting pattern lets a single byte reveal its offset. Output variables start with values no
// correct call would leave there, so the checks also show what a call writes on failure. Most
// tests close their handle before they look at the file by another route.
class EnvFile : public EnvMachineTest {
 protected:
  // Creates `path` holding `bytes` bytes of a counting pattern.
  void MakeFile(PCWSTR path, ULONG bytes) {
    HANDLE h;
    ASSERT_EQ(EnvFileCreateW(path, GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
    std::vector<UCHAR> data(bytes);
    for (ULONG i = 0; i < bytes; ++i) data[i] = (UCHAR)i;
    ULONG count = 0;
    // An empty file needs no write; count then keeps its initial 0, which still equals bytes.
    if (bytes) {
      ASSERT_EQ(EnvFileWrite(h, data.data(), bytes, &count), STATUS_SUCCESS);
    }
    EXPECT_EQ(count, bytes);
    EnvFileClose(h);
  }
};

TEST_F(EnvFile, CreateWriteReadBack) {
  HANDLE h = nullptr;
  ASSERT_EQ(EnvFileCreateW(u"\\??\\E:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
  const char text[] = "ZELMORAN";
  ULONG count = 0;
  // Eight bytes leave out the terminating zero, so the size below is 8 and not 9.
  ASSERT_EQ(EnvFileWrite(h, text, 8, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 8u);
  ULONGLONG size = 0;
  ASSERT_EQ(EnvFileGetSize(h, &size), STATUS_SUCCESS);
  EXPECT_EQ(size, 8u);
  LONGLONG position = -1;
  // The write left the position at 8, so without this step the read would start at the end of the
  // file.
  ASSERT_EQ(EnvFileSetPointer(h, 0, &position, ENV_FILE_BEGIN), STATUS_SUCCESS);
  EXPECT_EQ(position, 0);
  char back[16] = {};
  // Asking for 16 bytes when 8 are left is a success with a short count. The zeroed buffer
  // supplies the terminator that the string comparison needs.
  ASSERT_EQ(EnvFileRead(h, back, sizeof(back), &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 8u);
  EXPECT_STREQ(back, "ZELMORAN");
  EnvFileClose(h);

  // Create again: the existing file is truncated.
  ASSERT_EQ(EnvFileCreateW(u"\\??\\E:\\DATA.BIN", GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
  ASSERT_EQ(EnvFileGetSize(h, &size), STATUS_SUCCESS);
  EXPECT_EQ(size, 0u);
  EnvFileClose(h);
}

TEST_F(EnvFile, FailedOpenLeavesNoHandle) {
  HANDLE h = nullptr;
  EXPECT_LT(EnvFileOpenW(u"\\??\\E:\\missing.bin", GENERIC_READ, FILE_SHARE_READ, &h), 0);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  // Reset so that the value left by the failed open cannot satisfy the next check.
  h = nullptr;
  EXPECT_LT(EnvFileCreateW(u"\\??\\E:\\no\\such\\folder\\x.bin", GENERIC_WRITE, 0, &h), 0);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

TEST_F(EnvFile, ReadsAtTheEndOfTheFile) {
  MakeFile(u"\\??\\E:\\tail.bin", 1000);
  HANDLE h;
  ASSERT_EQ(EnvFileOpenW(u"\\??\\E:\\tail.bin", GENERIC_READ, FILE_SHARE_READ, &h), STATUS_SUCCESS);
  std::vector<UCHAR> buffer(65536);
  struct Step {
    NTSTATUS status;
    ULONG count;
  };
  // 64 KiB with 1,000 bytes left, then at the end, and again.
  for (const Step& s : {Step{STATUS_SUCCESS, 1000}, Step{STATUS_SUCCESS, 0}, Step{STATUS_SUCCESS, 0}}) {
    ULONG count = 12345;
    EXPECT_EQ(EnvFileRead(h, buffer.data(), 65536, &count), s.status);
    EXPECT_EQ(count, s.count);
  }
  // The pattern repeats every 256 bytes: byte 999 holds 999 - 3 x 256 = 231.
  EXPECT_EQ(buffer[999], (UCHAR)999);
  EnvFileClose(h);
}

TEST_F(EnvFile, SetPointerMethods) {
  MakeFile(u"\\??\\E:\\seek.bin", 1000);
  HANDLE h;
  ASSERT_EQ(EnvFileOpenW(u"\\??\\E:\\seek.bin", GENERIC_READ, FILE_SHARE_READ, &h), STATUS_SUCCESS);
  struct Case {
    LONGLONG offset;
    ULONG method;
    NTSTATUS status;
    LONGLONG position;  // where the next read starts (-1: unchanged)
  };
  // The rows build on each other, so their order matters: 100, then 100 + 50 = 150, then 150 - 30
  // = 120, then 1000 - 10 = 990. The failing rows must leave the file at 990; -2000 from the end
  // would be -1000.
  const Case cases[] = {
      {100, ENV_FILE_BEGIN, STATUS_SUCCESS, 100},
      {50, ENV_FILE_CURRENT, STATUS_SUCCESS, 150},
      {-30, ENV_FILE_CURRENT, STATUS_SUCCESS, 120},
      {-10, ENV_FILE_END, STATUS_SUCCESS, 990},
      {0, 0, STATUS_INVALID_PARAMETER, -1},     // not a method
      {0, 4, STATUS_INVALID_PARAMETER, -1},
      {-2000, ENV_FILE_END, STATUS_INVALID_PARAMETER, -1},  // before the start
      {-1, ENV_FILE_BEGIN, STATUS_INVALID_PARAMETER, -1},
      {5000, ENV_FILE_BEGIN, STATUS_SUCCESS, 5000},  // past the end is allowed
      {200, ENV_FILE_BEGIN, STATUS_SUCCESS, 200},
  };
  LONGLONG current = 0;
  for (const Case& c : cases) {
    // No row leads to position -7, so finding it afterwards proves that the call reported nothing.
    LONGLONG reported = -7;
    EXPECT_EQ(EnvFileSetPointer(h, c.offset, &reported, c.method), c.status) << c.offset << "/" << c.method;
    if (c.position >= 0) {
      EXPECT_EQ(reported, c.position);
      current = c.position;
    } else {
      EXPECT_EQ(reported, -7) << "nothing is reported on failure";
    }
    // The next byte read shows where the file stands.
    LONGLONG back = 0;
    // A move by zero from the current position reports where the file stands without changing it.
    ASSERT_EQ(EnvFileSetPointer(h, 0, &back, ENV_FILE_CURRENT), STATUS_SUCCESS);
    EXPECT_EQ(back, current);
  }
  UCHAR b = 0;
  ULONG count = 0;
  ASSERT_EQ(EnvFileRead(h, &b, 1, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 1u);
  // The last row put the file at 200, and the pattern holds the value 200 there.
  EXPECT_EQ(b, (UCHAR)200);
  // The caller may pass null when it does not want the new position.
  EXPECT_EQ(EnvFileSetPointer(h, 0, nullptr, ENV_FILE_BEGIN), STATUS_SUCCESS);
  EnvFileClose(h);
}

TEST_F(EnvFile, SizesAndExistence) {
  MakeFile(u"\\??\\E:\\empty.bin", 0);
  MakeFile(u"\\??\\E:\\small.bin", 77);
  ASSERT_EQ(EnvDirCreateW(u"\\??\\E:\\folder"), STATUS_SUCCESS);
  struct Case {
    const WCHAR* path;
    const char* ansi;
    BOOLEAN exists;
    ULONGLONG size;
  };
  // A folder counts as existing and has size 0, just like an empty file. For a missing path the
  // size is all ones, so 0 cannot be mistaken for "not there".
  const Case cases[] = {
      {u"\\??\\E:\\small.bin", "\\??\\E:\\small.bin", TRUE, 77},
      {u"\\??\\E:\\empty.bin", "\\??\\E:\\empty.bin", TRUE, 0},
      {u"\\??\\E:\\folder", "\\??\\E:\\folder", TRUE, 0},
      {u"\\??\\E:\\missing.bin", "\\??\\E:\\missing.bin", FALSE, ~0ull},
      {u"\\??\\E:\\folder\\missing", "\\??\\E:\\folder\\missing", FALSE, ~0ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnvFileExistsW(c.path), c.exists) << c.ansi;
    EXPECT_EQ(EnvFileExists(c.ansi), c.exists) << c.ansi;
    ULONGLONG size = 5;
    const NTSTATUS status = EnvFileGetSizeByNameW(c.path, &size);
    if (c.exists) {
      EXPECT_EQ(status, STATUS_SUCCESS) << c.ansi;
      EXPECT_EQ(size, c.size) << c.ansi;
    } else {
      EXPECT_LT(status, 0) << c.ansi;
      EXPECT_EQ(size, ~0ull) << c.ansi;
    }
    ULONGLONG ansiSize = 5;
    EnvFileGetSizeByName(c.ansi, &ansiSize);
    // The 8-bit form must agree with the wide one on failure too, where both give all ones.
    EXPECT_EQ(ansiSize, size) << c.ansi;
  }
}

TEST_F(EnvFile, AnsiOpenConvertsThePath) {
  MakeFile(u"\\??\\E:\\caf\u00e9.txt", 3);
  HANDLE h = nullptr;
  // The byte 0xE9 must become U+00E9, the letter in the name the file was created under; otherwise
  // the open would not find it.
  ASSERT_EQ(EnvFileOpen("\\??\\E:\\caf\xE9.txt", GENERIC_READ, FILE_SHARE_READ, &h), STATUS_SUCCESS);
  ULONGLONG size = 0;
  EXPECT_EQ(EnvFileGetSize(h, &size), STATUS_SUCCESS);
  EXPECT_EQ(size, 3u);
  EnvFileClose(h);
  h = nullptr;
  EXPECT_LT(EnvFileOpen("\\??\\E:\\nothing.txt", GENERIC_READ, FILE_SHARE_READ, &h), 0);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
}

TEST_F(EnvFile, DeleteRemovesFilesButNotFolders) {
  MakeFile(u"\\??\\E:\\gone.bin", 10);
  EXPECT_EQ(EnvFileDeleteW(u"\\??\\E:\\gone.bin"), STATUS_SUCCESS);
  EXPECT_FALSE(EnvFileExistsW(u"\\??\\E:\\gone.bin"));
  // Deleting the same name again must fail, not pass quietly.
  EXPECT_LT(EnvFileDeleteW(u"\\??\\E:\\gone.bin"), 0);
  ASSERT_EQ(EnvDirCreateW(u"\\??\\E:\\keep"), STATUS_SUCCESS);
  // EnvFileDeleteW refuses a folder even when it is empty.
  EXPECT_LT(EnvFileDeleteW(u"\\??\\E:\\keep"), 0);
  EXPECT_TRUE(EnvFileExistsW(u"\\??\\E:\\keep"));
}

TEST_F(EnvFile, DirCreateOnce) {
  EXPECT_EQ(EnvDirCreateW(u"\\??\\E:\\made"), STATUS_SUCCESS);
  // An existing folder gives its own status, so a caller can tell it from other failures.
  EXPECT_EQ(EnvDirCreateW(u"\\??\\E:\\made"), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(EnvDirCreateW(u"\\??\\E:\\made\\inner"), STATUS_SUCCESS);
  // Only the last part of the path is created; a missing parent makes the call fail.
  EXPECT_LT(EnvDirCreateW(u"\\??\\E:\\absent\\inner"), 0);
}

TEST_F(EnvFile, CancelIoOfAnIdleFile) {
  MakeFile(u"\\??\\E:\\idle.bin", 1);
  HANDLE h;
  ASSERT_EQ(EnvFileOpenW(u"\\??\\E:\\idle.bin", GENERIC_READ, FILE_SHARE_READ, &h), STATUS_SUCCESS);
  // With no request pending there is nothing to cancel, and that still counts as success.
  EXPECT_EQ(EnvFileCancelIo(h), STATUS_SUCCESS);
  EnvFileClose(h);
}

TEST_F(EnvFile, WriteFaultIsReportedWithNoCount) {
  // The fault applies to writes alone, so the create below still succeeds. Its status is the
  // STATUS_DISK_FULL expected from the write.
  ASSERT_TRUE(zeltest::AddFault(M(), "write \\??\\E:\\full.bin status=0xC000007F"));
  HANDLE h;
  ASSERT_EQ(EnvFileCreateW(u"\\??\\E:\\full.bin", GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
  ULONG count = 99;
  EXPECT_EQ(EnvFileWrite(h, "abc", 3, &count), STATUS_DISK_FULL);
  // The 99 must be replaced by 0, so that a caller adding up counts does not include a failed
  // write.
  EXPECT_EQ(count, 0u);
  EnvFileClose(h);
}

}  // namespace
