// Names of following volume files, NT paths and printable paths.
#include <gtest/gtest.h>

#include <string>

#include "native/env/env.h"
#include "tests/archive/archive_test_util.h"

using namespace archive_test;

namespace {

// Checks how names are turned into other names: the file of another volume, the NT path of an
// object and the text shown for a path. The volume function changes the caller's owned string in
// place, so each case builds and frees its own. The NT path may lie in one shared buffer that the
// next call overwrites, so results are compared before calling again. Failures show as a returned
// status or as null with the last status set.
struct VolumeCase {
  const char* first;
  ULONG number;
  const char* expected;  // null: 0xCBCE0019
};

TEST(TqfsVolumeFileName, FollowingVolumes) {
  // Numbers 0 and 1 name the first volume, with a `k` extension and no number. From 2 on the name
  // gets the number, padded to three digits, and an `n` extension: 12 gives 012, 1000 stays 1000.
  // An old number after a dot or an underscore is dropped first, so Backup_1 becomes Backup.002.
  // The extension must be lower-case and stand at the very end.
  const VolumeCase cases[] = {
      {"\\??\\E:\\BackupData.001.xbk", 3, "\\??\\E:\\BackupData.003.xbn"},
      {"E:\\BackupData.001.fbk", 12, "E:\\BackupData.012.fbn"},
      {"E:\\BackupData.001.xbn", 2, "E:\\BackupData.002.xbn"},
      {"E:\\BackupData.007.fbn", 1000, "E:\\BackupData.1000.fbn"},
      {"E:\\Backup_1.xbk", 2, "E:\\Backup.002.xbn"},
      {"E:\\Backup.xbk", 2, "E:\\Backup.002.xbn"},
      {"E:\\a.b_c.001.xbk", 2, "E:\\a.b_c.002.xbn"},
      {"E:\\BackupData.002.xbn", 1, "E:\\BackupData.xbk"},
      {"E:\\BackupData.002.fbn", 0, "E:\\BackupData.fbk"},
      // Only the last path component is looked at: the next volume lies beside the first.
      {"D:\\set.1\\Data.xbk", 2, "D:\\set.1\\Data.002.xbn"},
      {"D:\\set_1\\Data.fbk", 4, "D:\\set_1\\Data.004.fbn"},
      {"D:\\set.1\\.xbk", 2, "D:\\set.1\\.002.xbn"},
      {".xbk", 2, ".002.xbn"},
      {"E:\\BackupData.001.XBK", 2, nullptr},
      {"E:\\BackupData.001.xbkx", 2, nullptr},
      {"E:\\BackupData.001.xb", 2, nullptr},
      {"E:\\BackupData.xbk.bak", 2, nullptr},
      {"E:\\BackupData", 2, nullptr},
      {"D:\\set.xbk\\Data", 2, nullptr},
      {"", 2, nullptr},
  };
  for (const VolumeCase& c : cases) {
    UNICODE_STRING name;
    const std::u16string first = Widen(c.first);
    ASSERT_EQ(EnvStringInitW(&name, (PCWSTR)first.c_str(), TRUE), 0) << c.first;
    // The old pointer is kept to show that a refused name still has the same buffer, not just the
    // same text.
    const PWSTR old = name.Buffer;
    const TQFS_STATUS status = TQFSVolumeFileName(&name, c.number);
    if (c.expected == nullptr) {
      EXPECT_EQ(status, 0xCBCE0019u) << c.first;
      EXPECT_EQ(name.Buffer, old) << "the name is unchanged";
      EXPECT_EQ(Text(name), first);
    } else {
      EXPECT_EQ(status, 0u) << c.first;
      EXPECT_EQ(Text(name), Widen(c.expected)) << c.first;
      // Length is in bytes, so half of it is the index of the terminator.
      EXPECT_EQ(name.Buffer[name.Length / 2], 0) << "terminated";
      EXPECT_EQ(name.MaximumLength, EnvStringCapacity(name.Length)) << "an owned string";
    }
    EnvStringFree(&name);
  }
  EXPECT_EQ(TQFSVolumeFileName(nullptr, 2), 0xCBCE0008u);
}

TEST(TqfsNtPath, PrefixOrUnchanged) {
  // The first character decides: a name that starts with a backslash is returned as it is, and
  // another one gets the prefix. An empty name with a buffer still gives the bare prefix, unlike
  // the null buffer in MissingName.
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"C:", "\\??\\C:"},
      {"PHYSICALDRIVE0", "\\??\\PHYSICALDRIVE0"},
      {"C:\\Data\\a.txt", "\\??\\C:\\Data\\a.txt"},
      {"", "\\??\\"},
      {"\\??\\C:\\x", "\\??\\C:\\x"},
      {"\\Device\\Harddisk0\\Partition1", "\\Device\\Harddisk0\\Partition1"},
  };
  for (const auto& c : cases) {
    const std::u16string text = Widen(c.name);
    UNICODE_STRING name = Counted(text.c_str());
    PCWSTR path = TQFSNtPath(&name);
    ASSERT_NE(path, nullptr) << c.name;
    EXPECT_EQ(std::u16string(path), Widen(c.expected)) << c.name;
    if (c.name[0] == '\\') {
      EXPECT_EQ(path, name.Buffer) << "a name with a backslash is its own path";
    }
  }
}

TEST(TqfsNtPath, TheBufferGrowsAndIsReused) {
  // The long name goes first, so the buffer has already grown when the short one arrives and
  // needn't move.
  const std::u16string longName = u"C:\\" + std::u16string(20000, u'd');
  UNICODE_STRING name = Counted(longName.c_str());
  PCWSTR first = TQFSNtPath(&name);
  ASSERT_NE(first, nullptr);
  // Compared before the second call, because that call writes D: over the same memory.
  EXPECT_EQ(std::u16string(first), u"\\??\\" + longName);
  UNICODE_STRING shortName = Counted(u"D:");
  EXPECT_EQ(TQFSNtPath(&shortName), first) << "one buffer, valid until the next call";
  EXPECT_EQ(std::u16string(first), u"\\??\\D:");
}

TEST(TqfsNtPath, MissingName) {
  // Cleared before each call, so that the status read afterwards is not left over from an earlier
  // failure.
  TQFSSetLastStatus(0);
  EXPECT_EQ(TQFSNtPath(nullptr), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0008u);
  UNICODE_STRING empty = {0, 0, nullptr};
  TQFSSetLastStatus(0);
  EXPECT_EQ(TQFSNtPath(&empty), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0008u);
}

TEST(TqfsPrintablePath, SkipsOnlyTheNtPrefix) {
  const struct {
    const char16_t* path;
    const char* expected;
  } cases[] = {
      {u"\\??\\C:\\x", "C:\\x"},
      {u"\\??\\E:\\BackupData.001.xbk", "E:\\BackupData.001.xbk"},
      {u"C:\\x", "C:\\x"},
      {u"\\Device\\Harddisk0", "\\Device\\Harddisk0"},
      {u"\\??", "\\??"},
      {u"\\??\\", ""},
      {u"", ""},
      {u"C:\\caf\u00e9", "C:\\caf\xe9"},
  };
  for (const auto& c : cases) EXPECT_STREQ(TQFSPrintablePath((PCWSTR)c.path), c.expected);
  EXPECT_STREQ(TQFSPrintablePath(nullptr), "");
}

TEST(TqfsPrintablePath, LongPathIsCutToTheBuffer) {
  // Without the prefix 5003 characters remain, more than the buffer takes.
  const std::u16string path = u"\\??\\C:\\" + std::u16string(5000, u'p');
  const char* text = TQFSPrintablePath((PCWSTR)path.c_str());
  // The size includes the terminator, so the text is one character shorter, and the cut falls at
  // the end of the path.
  EXPECT_EQ(strlen(text), TQFS_PRINTABLE_PATH_SIZE - 1);
  EXPECT_EQ(std::string(text, 3), "C:\\");
}

}  // namespace
