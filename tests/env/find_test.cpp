// Directory search: the wildcard rewrite, first and next entries, the end of a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// Keeps the low byte of each UTF-16 unit, so the result is exact only for ASCII text. It serves
// the failure messages alone; no comparison depends on it.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += (char)*s;
  return out;
}

struct RewriteCase {
  const char16_t* pattern;
  const char16_t* rewritten;
};

// In these rows '?' becomes '>', a '*' directly before a dot becomes '<', and a dot directly
// before '*' or '?' becomes a double quote. So "*.?bk" changes in its first three characters,
// while the last dot of "*." stays. A pattern that is exactly "*.*" collapses to "*", but "*.*x"
// does not.
TEST(EnvFindPattern, RewritesIntoDosWildcards) {
  const RewriteCase cases[] = {
      {u"*.*", u"*"},
      {u"*.?bk", u"<\">bk"},
      {u"BackupData.001.xbk", u"BackupData.001.xbk"},
      {u"a?c", u"a>c"},
      {u"*.", u"<."},
      {u"x.*", u"x\"*"},
      {u"*.*x", u"<\"*x"},
      {u"??", u">>"},
      {u"*", u"*"},
      {u"", u""},
  };
  for (const RewriteCase& c : cases) {
    std::u16string p = c.pattern;
    EnvFindRewritePattern(p.data());
    // The rewrite works in place and can shorten the text, as with "*.*", but `p` keeps its old
    // length. Reading through c_str() stops at the new terminator instead of comparing leftover
    // characters.
    EXPECT_EQ(std::u16string(p.c_str()), std::u16string(c.rewritten));
  }
}

class EnvFind : public EnvMachineTest {
 protected:
  // With `bytes` at 0 the write is skipped and the file stays empty. A failed ASSERT returns from
  // this helper only, so the calling test carries on.
  void MakeFile(const std::u16string& path, ULONG bytes = 0) {
    HANDLE h;
    ASSERT_EQ(EnvFileCreateW(path.c_str(), GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
    std::vector<UCHAR> data(bytes, 0x11);
    ULONG count = 0;
    if (bytes) {
      ASSERT_EQ(EnvFileWrite(h, data.data(), bytes, &count), STATUS_SUCCESS);
    }
    EnvFileClose(h);
  }

  void MakeBackupSet() {
    ASSERT_EQ(EnvDirCreateW(u"\\??\\E:\\sub"), STATUS_SUCCESS);
    for (const char16_t* name : {u"BackupData.001.xbk", u"BackupData.001.fbk", u"BackupData.002.xbn",
                                 u"BackupData.003.xbn", u"notes.txt", u"README"}) {
      MakeFile(std::u16string(u"\\??\\E:\\") + name, 100);
    }
  }

  // Every name a search finds, in the order found; `status` is the first call's.
  std::vector<std::u16string> Search(const char16_t* path, NTSTATUS* status = nullptr) {
    std::vector<std::u16string> names;
    EnvFindHandle* handle = nullptr;
    EnvFindData data;
    const NTSTATUS first = EnvFindFirstW(path, &handle, &data, sizeof(data));
    if (status) *status = first;
    if (first != STATUS_SUCCESS) {
      // A search that did not start must hand back the invalid marker, which is why this path
      // returns without a close.
      EXPECT_EQ(handle, ENV_FIND_INVALID);
      return names;
    }
    NTSTATUS next = STATUS_SUCCESS;
    // The guard bounds a search that never ends: after 10000 entries the loop stops with `next`
    // still successful, and the check below it fails.
    for (int guard = 0; next == STATUS_SUCCESS && guard < 10000; ++guard) {
      names.emplace_back(data.FileName);
      // FileNameLength counts bytes, two for each UTF-16 unit, without the terminator.
      EXPECT_EQ(data.FileNameLength, names.back().size() * 2);
      next = EnvFindNext(handle, &data, sizeof(data));
    }
    EXPECT_EQ(next, STATUS_NO_MORE_FILES);
    EnvFindClose(handle);
    return names;
  }

  // Drops the two directory entries that a wide pattern can return and forgets the order. A set
  // also merges duplicates, so a test that cares about them must compare the vector's size as
  // well.
  static std::set<std::u16string> Files(const std::vector<std::u16string>& names) {
    std::set<std::u16string> out;
    for (const auto& n : names)
      if (n != u"." && n != u"..") out.insert(n);
    return out;
  }
};

TEST_F(EnvFind, PatternTable) {
  MakeBackupSet();
  struct Case {
    const char16_t* path;
    std::set<std::u16string> expect;
  };
  // The "*.*" row expects README, which has no dot, and the directory `sub`; both follow from the
  // rewrite to a plain "*".
  const Case cases[] = {
      {u"\\??\\E:\\*.?bk", {u"BackupData.001.xbk", u"BackupData.001.fbk"}},
      {u"\\??\\E:\\*.xbn", {u"BackupData.002.xbn", u"BackupData.003.xbn"}},
      {u"\\??\\E:\\*.*",
       {u"BackupData.001.xbk", u"BackupData.001.fbk", u"BackupData.002.xbn", u"BackupData.003.xbn", u"notes.txt",
        u"README", u"sub"}},
      {u"\\??\\E:\\backupdata.001.XBK", {u"BackupData.001.xbk"}},  // case-insensitive
      {u"\\??\\E:\\BackupData.00?.xb?", {u"BackupData.001.xbk", u"BackupData.002.xbn", u"BackupData.003.xbn"}},
  };
  for (const Case& c : cases) {
    NTSTATUS status = 0;
    EXPECT_EQ(Files(Search(c.path, &status)), c.expect) << Narrow(c.path);
    EXPECT_EQ(status, STATUS_SUCCESS);
  }
}

TEST_F(EnvFind, OneFileGivesItsTimesSizeAndAttributes) {
  MakeFile(u"\\??\\E:\\one.dat", 4321);
  LARGE_INTEGER written;
  written.QuadPart = 133000000000000000LL;
  ASSERT_EQ(EnvFileSetBasicInfoW(u"\\??\\E:\\one.dat", nullptr, nullptr, &written, nullptr, FILE_ATTRIBUTE_HIDDEN),
            STATUS_SUCCESS);
  EnvFindHandle* handle = nullptr;
  EnvFindData data;
  ASSERT_EQ(EnvFindFirstW(u"\\??\\E:\\one.dat", &handle, &data, sizeof(data)), STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(data.FileName), u"one.dat");
  // Seven characters at two bytes each.
  EXPECT_EQ(data.FileNameLength, 14u);
  EXPECT_EQ(data.EndOfFile.QuadPart, 4321);
  EXPECT_EQ(data.LastWriteTime.QuadPart, written.QuadPart);
  EXPECT_TRUE(data.FileAttributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // ShortNameLength is in bytes, so half of it is the index of the terminator. With no short name
  // the index is 0 and the check still holds.
  EXPECT_EQ(data.ShortName[data.ShortNameLength / 2], 0);
  EXPECT_EQ(EnvFindNext(handle, &data, sizeof(data)), STATUS_NO_MORE_FILES);
  EnvFindClose(handle);
}

TEST_F(EnvFind, NextAfterTheEndStaysAtTheEnd) {
  MakeFile(u"\\??\\E:\\only.txt");
  EnvFindHandle* handle = nullptr;
  EnvFindData data;
  ASSERT_EQ(EnvFindFirstW(u"\\??\\E:\\only.txt", &handle, &data, sizeof(data)), STATUS_SUCCESS);
  // The first pass reaches the end; the other two show that asking again neither restarts the
  // search nor changes the status.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(EnvFindNext(handle, &data, sizeof(data)), STATUS_NO_MORE_FILES) << i;
  EXPECT_TRUE(handle->End);
  EnvFindClose(handle);
}

TEST_F(EnvFind, SearchesThatCannotStart) {
  MakeBackupSet();
  struct Case {
    const char16_t* path;
    NTSTATUS status;  // 0: any failure
  };
  const Case cases[] = {
      {u"\\??\\E:\\*.zzz", STATUS_NO_SUCH_FILE},  // nothing matches
      {u"\\??\\E:\\nofolder\\*.*", 0},           // the directory does not open
      {u"*.xbk", 0},                              // no directory at all
  };
  for (const Case& c : cases) {
    EnvFindHandle* handle = nullptr;
    EnvFindData data;
    const NTSTATUS status = EnvFindFirstW(c.path, &handle, &data, sizeof(data));
    if (c.status) {
      EXPECT_EQ(status, c.status) << Narrow(c.path);
    } else {
      // NTSTATUS is signed and error codes have the top bit set, so a failure compares below zero.
      EXPECT_LT(status, 0) << Narrow(c.path);
    }
    EXPECT_EQ(handle, ENV_FIND_INVALID) << Narrow(c.path);
  }
}

TEST_F(EnvFind, ManyEntriesSpanSeveralQueries) {
  std::set<std::u16string> expect;
  for (int i = 0; i < 60; ++i) {
    // The two letters keep the 60 names distinct: 0 gives "Aa", 27 gives "Bb" and 59 gives "Ch".
    // Each name has 42 characters, or 84 bytes, which makes 5040 bytes of name text alone.
    std::u16string name = u"file_with_a_rather_long_name_number_";
    name += (char16_t)(u'A' + i / 26);
    name += (char16_t)(u'a' + i % 26);
    name += u".dat";
    MakeFile(u"\\??\\E:\\" + name);
    expect.insert(name);
  }
  std::vector<std::u16string> found = Search(u"\\??\\E:\\*.dat");
  // Catches an entry returned twice, for example where one query ends and the next begins; the set
  // comparison would hide it.
  EXPECT_EQ(found.size(), expect.size());
  EXPECT_EQ(Files(found), expect);
}

}  // namespace
