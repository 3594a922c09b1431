/*
 * Tests DOS wildcard matching, short-name generation and folder listing on a simulated machine.
 * The first two groups call the kernel helpers directly; the rest go through NtQueryDirectoryFile
 * on a folder handle. That handle carries the scan: the first query sets its pattern, later ones
 * pass a null pattern and continue where the last stopped, and RestartScan begins again. Replies
 * are chains of variable-length records, so the tests check the status, the bytes reported and the
 * links between records as well as the names.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/ntsim/kernel/files.h"
#include "tests/ntsim/nt_calls.h"

namespace {

// The platform's DOS forms: < for "*" before a dot, > for "?", " for a dot
// that a wildcard follows.
TEST(DosWildcards, MatchAsThePlatformDoes) {
  // Patterns and names are both upper case here, so this table says nothing about case folding.
  // For BACKUPDATA.001.XBK, < takes BACKUPDATA.001, the quote takes the last dot, > takes X, and
  // BK matches itself. XBK fails because no dot is left for the quote before the required letters,
  // while NOEXT passes <"* because there the quote may match the end of the name.
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  } cases[] = {
      {u"*", u"anything.at.all", true},
      {u"*", u"noext", true},
      {u"<\">BK", u"BACKUPDATA.001.XBK", true},  // "*.?bk"
      {u"<\">BK", u"BACKUPDATA.001.FBK", true},
      {u"<\">BK", u"BACKUPDATA.001.XBN", false},
      {u"<\">BK", u"BACKUPDATA.002.XBK", true},
      {u"<\">BK", u"XBK", false},
      {u"<.TXT", u"README.TXT", true},           // "*.txt"
      {u"<.TXT", u"A.B.TXT", true},
      {u"<.TXT", u"README.TXT.BAK", false},
      {u"<\"*", u"README.TXT", true},            // "*.*" unrewritten by a caller
      {u"<\"*", u"NOEXT", true},
      {u">>>>.TXT", u"AB.TXT", true},            // "????.txt" takes shorter names
      {u">>>>.TXT", u"ABCDE.TXT", false},
      {u"A?C", u"ABC", true},
      {u"A?C", u"AC", false},
      {u"WIN.INI", u"WIN.INI", true},
      {u"WIN.INI", u"WIN.IN", false},
      {u"*.INI", u"WIN.INI", true},
      {u"*.INI", u"SYSTEM.INI.OLD", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ntsim::kernel::DosMatch(c.pattern, c.name), c.match)
        << ntsim::Utf16ToUtf8(c.pattern, std::char_traits<char16_t>::length(c.pattern)) << " vs "
        << ntsim::Utf16ToUtf8(c.name, std::char_traits<char16_t>::length(c.name));
}

// The second argument lists short names already taken. An empty result means the name already fits
// 8.3 and needs no alias. Otherwise the first six characters, a tilde and a number form the base,
// and the extension comes from after the last dot: BackupData.001.xbk gives BACKUP~1.XBK, and with
// that one taken the number goes up to 2.
TEST(ShortNames, OnlyForNamesBeyondEightDotThree) {
  EXPECT_EQ(ntsim::kernel::ShortNameFor(u"WIN.INI", {}), u"");
  EXPECT_EQ(ntsim::kernel::ShortNameFor(u"BackupData.001.xbk", {}), u"BACKUP~1.XBK");
  EXPECT_EQ(ntsim::kernel::ShortNameFor(u"BackupData.002.xbk", {u"BACKUP~1.XBK"}), u"BACKUP~2.XBK");
  EXPECT_EQ(ntsim::kernel::ShortNameFor(u"Program Files", {}), u"PROGRA~1");
}

class DirectoryTest : public MachineTest {
 protected:
  // The files are created in an order that differs from the expected listing (.xbk before .fbk,
  // notes.txt before NoExt), so a listing in creation order would fail the tests. Adding a file
  // here changes the expected result for the pattern * below.
  void SetUp() override {
    MachineTest::SetUp();
    for (const char* n : {"BackupData.001.xbk", "BackupData.001.fbk", "BackupData.002.xbn", "notes.txt", "NoExt"})
      std::ofstream(HostPath('e', n)) << n;
  }
  // The caller owns the handle and must close it. The check is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value, so after a failed open the test still runs
  // on.
  HANDLE OpenFolder(const std::u16string& name) {
    HANDLE h = nullptr;
    EXPECT_EQ(OpenFile(name, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                       FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, h),
              STATUS_SUCCESS);
    return h;
  }
  // Every name of a listing, one query at a time or as many as fit.
  std::vector<std::string> List(HANDLE dir, const std::u16string& pattern, bool single, NTSTATUS& first,
                                NTSTATUS& last) {
    std::vector<std::string> names;
    // With FileName at byte 94, the five files on E: do not fit one reply. The records start at 0,
    // 136, 272, 408 and 512, and the last, notes.txt, would end at 512 + 94 + 18 = 624. Listing *
    // with single off therefore also covers a scan continued over a second query.
    std::vector<unsigned char> buffer(616);
    UNICODE_STRING us = Counted(pattern);
    bool start = true;
    for (;;) {
      IO_STATUS_BLOCK iosb{};
      NTSTATUS st = NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(),
                                         static_cast<ULONG>(buffer.size()), FileBothDirectoryInformation, single,
                                         start ? &us : nullptr, FALSE);
      // Kept apart from the final status because a scan that matches nothing reports a different
      // code on its first query than one that has run out.
      if (start) first = st;
      start = false;
      // STATUS_NO_MORE_FILES is a warning code, which NT_SUCCESS rejects, so the normal end of a
      // scan leaves here too. So would STATUS_BUFFER_OVERFLOW, which the caller would then see in
      // last. If the first query fails, first and last are equal.
      if (!NT_SUCCESS(st)) {
        last = st;
        return names;
      }
      for (size_t off = 0;;) {
        auto* e = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(buffer.data() + off);
        // FileNameLength counts bytes and the name has no terminator, hence the division by two.
        names.push_back(ntsim::Utf16ToUtf8(e->FileName, e->FileNameLength / 2));
        if (!e->NextEntryOffset) break;
        // The link is relative to the current record, not to the start of the buffer.
        off += e->NextEntryOffset;
      }
    }
  }
};

TEST_F(DirectoryTest, WildcardFormsListTheRightNames) {
  // Names are in the order the listing must return them. The lower-case patterns and NOTES.TXT
  // also show that the query ignores case, while the names come back as stored.
  struct Case {
    const char16_t* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {u"<\">bk", {"BackupData.001.fbk", "BackupData.001.xbk"}},
      {u"*", {"BackupData.001.fbk", "BackupData.001.xbk", "BackupData.002.xbn", "NoExt", "notes.txt"}},
      {u"<.TXT", {"notes.txt"}},
      {u"backupdata.00?.xb?", {"BackupData.001.xbk", "BackupData.002.xbn"}},
      {u"NOTES.TXT", {"notes.txt"}},
  };
  for (bool single : {true, false}) {
    for (const auto& c : cases) {
      // Each case needs a fresh handle, since List never asks for a restart and a used handle
      // would still be at the end of its previous scan.
      HANDLE dir = OpenFolder(u"\\??\\E:\\");
      NTSTATUS first = 0, last = 0;
      auto names = List(dir, c.pattern, single, first, last);
      EXPECT_EQ(first, STATUS_SUCCESS);
      EXPECT_EQ(last, STATUS_NO_MORE_FILES);
      EXPECT_EQ(names, c.names) << ntsim::Utf16ToUtf8(c.pattern, std::char_traits<char16_t>::length(c.pattern))
                                << (single ? " single" : " many");
      NtClose(dir);
    }
  }
}

TEST_F(DirectoryTest, NoMatchIsNoSuchFileAndTheEndStaysTheEnd) {
  HANDLE dir = OpenFolder(u"\\??\\E:\\");
  NTSTATUS first = 0, last = 0;
  EXPECT_TRUE(List(dir, u"<.zip", true, first, last).empty());
  EXPECT_EQ(first, STATUS_NO_SUCH_FILE);
  std::vector<unsigned char> buffer(616);
  IO_STATUS_BLOCK iosb{};
  // The scan has already started on this handle, so the same empty result is now reported as the
  // end of the files.
  EXPECT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 616,
                                 FileBothDirectoryInformation, TRUE, nullptr, FALSE),
            STATUS_NO_MORE_FILES);
  NtClose(dir);
}

// The root of E: lists no dot entries for *, but a subfolder does, ahead of its sorted contents.
TEST_F(DirectoryTest, SubfoldersListDotEntriesAndRestartScanBeginsAgain) {
  HANDLE dir = OpenFolder(u"\\??\\c:\\windows");
  NTSTATUS first = 0, last = 0;
  auto names = List(dir, u"*", false, first, last);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "system.ini", "system32", "win.ini"}));
  std::vector<unsigned char> buffer(616);
  IO_STATUS_BLOCK iosb{};
  UNICODE_STRING us = Counted(u"win.*");
  // RestartScan is TRUE and a new pattern is given, so the handle drops the finished * scan and
  // win.ini comes first.
  ASSERT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 616,
                                 FileBothDirectoryInformation, TRUE, &us, TRUE),
            STATUS_SUCCESS);
  auto* e = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(buffer.data());
  EXPECT_EQ(ntsim::Utf16ToUtf8(e->FileName, e->FileNameLength / 2), "win.ini");
  struct stat st {};
  ASSERT_EQ(stat(HostPath('c', "WINDOWS/win.ini").c_str(), &st), 0);
  EXPECT_EQ(e->EndOfFile.QuadPart, static_cast<LONGLONG>(st.st_size));
  EXPECT_EQ(e->FileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // win.ini already fits 8.3, so its record has no short name.
  EXPECT_EQ(e->ShortNameLength, 0);
  NtClose(dir);
}

TEST_F(DirectoryTest, BothNamesRecordCarriesTheShortNameAndFitsTheBuffer) {
  HANDLE dir = OpenFolder(u"\\??\\E:\\");
  std::vector<unsigned char> buffer(200, 0xEE);
  UNICODE_STRING us = Counted(u"BackupData.001.xbk");
  IO_STATUS_BLOCK iosb{};
  // The call is told 150 bytes although the buffer has 200, so the 0xEE filling beyond shows any
  // overrun. The record needs 94 + 36 = 130 bytes.
  ASSERT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 150,
                                 FileBothDirectoryInformation, FALSE, &us, TRUE),
            STATUS_SUCCESS);
  auto* e = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(buffer.data());
  EXPECT_EQ(e->NextEntryOffset, 0u);
  EXPECT_EQ(iosb.Information, offsetof(FILE_BOTH_DIR_INFORMATION, FileName) + e->FileNameLength);
  EXPECT_EQ(ntsim::Utf16ToUtf8(e->ShortName, e->ShortNameLength / 2), "BACKUP~1.XBK");
  EXPECT_EQ(buffer[150], 0xEE);
  // Too small for the fixed part of one entry: the I/O manager's length check.
  EXPECT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 40,
                                 FileBothDirectoryInformation, FALSE, &us, TRUE),
            STATUS_INFO_LENGTH_MISMATCH);
  NtClose(dir);
}

// Below the record's size the request is refused whatever the folder holds;
// from there on a first entry that does not fit brings as much of its name as
// fits and STATUS_BUFFER_OVERFLOW.
TEST_F(DirectoryTest, BufferLengthDecidesBetweenMismatchOverflowAndSuccess) {
  // The name starts at byte 94, but the structure's size is 96 because of padding. The two limits
  // differ: the length check uses the size, while the copied name is counted from here.
  constexpr ULONG kFixed = offsetof(FILE_BOTH_DIR_INFORMATION, FileName);
  const std::u16string name = u"BackupData.001.xbk";
  const ULONG nameBytes = static_cast<ULONG>(name.size() * 2);
  // A length of 96 leaves room for (96 - 94) / 2 = 1 character, 128 for 17 of the 18, and 130 for
  // the whole name.
  struct Case {
    ULONG length;
    NTSTATUS status;
    ULONG_PTR information;  // when the call answered
  } cases[] = {
      {40, STATUS_INFO_LENGTH_MISMATCH, 0},
      {sizeof(FILE_BOTH_DIR_INFORMATION) - 1, STATUS_INFO_LENGTH_MISMATCH, 0},
      {sizeof(FILE_BOTH_DIR_INFORMATION), STATUS_BUFFER_OVERFLOW, sizeof(FILE_BOTH_DIR_INFORMATION)},
      {kFixed + nameBytes - 2, STATUS_BUFFER_OVERFLOW, kFixed + nameBytes - 2},
      {kFixed + nameBytes, STATUS_SUCCESS, kFixed + nameBytes},
  };
  HANDLE dir = OpenFolder(u"\\??\\E:\\");
  UNICODE_STRING us = Counted(name);
  for (const Case& c : cases) {
    std::vector<unsigned char> buffer(256, 0xEE);
    IO_STATUS_BLOCK iosb{};
    // A value no case expects, so a call that leaves Information alone cannot pass.
    iosb.Information = 0xABCD;
    EXPECT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), c.length,
                                   FileBothDirectoryInformation, TRUE, &us, TRUE),
              c.status)
        << c.length;
    EXPECT_EQ(buffer[c.length], 0xEE) << c.length;
    if (c.status == STATUS_INFO_LENGTH_MISMATCH) continue;
    auto* e = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(buffer.data());
    EXPECT_EQ(iosb.Information, c.information) << c.length;
    EXPECT_EQ(e->FileNameLength, nameBytes) << c.length;  // the whole name's length, even when cut
    const size_t copied = (c.information - kFixed) / 2;
    EXPECT_EQ(std::u16string(e->FileName, copied), name.substr(0, copied)) << c.length;
  }
  // At the end of the scan the length check still comes first.
  std::vector<unsigned char> buffer(616);
  IO_STATUS_BLOCK iosb{};
  // The last case returned the only match, so continuing without a restart finds the end.
  EXPECT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 616,
                                 FileBothDirectoryInformation, TRUE, nullptr, FALSE),
            STATUS_NO_MORE_FILES);
  EXPECT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 40,
                                 FileBothDirectoryInformation, TRUE, nullptr, FALSE),
            STATUS_INFO_LENGTH_MISMATCH);
  NtClose(dir);
}

// Entries that share one reply start on 8-byte boundaries, each right after
// the previous one's name rounded up; the last one links to nothing.
TEST_F(DirectoryTest, EntriesOfOneReplyAreChainedOnEightByteBoundaries) {
  HANDLE dir = OpenFolder(u"\\??\\E:\\");
  std::vector<unsigned char> buffer(616);
  UNICODE_STRING us = Counted(u"*");
  IO_STATUS_BLOCK iosb{};
  ASSERT_EQ(NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer.data(), 616,
                                 FileBothDirectoryInformation, FALSE, &us, TRUE),
            STATUS_SUCCESS);
  size_t off = 0, entries = 0;
  for (;;) {
    auto* e = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(buffer.data() + off);
    ++entries;
    // The unrounded end of this record. A first record with an 18-character name ends at 130, so
    // the next must start at 136; Information counts up to the last name's end without rounding.
    const size_t end = off + offsetof(FILE_BOTH_DIR_INFORMATION, FileName) + e->FileNameLength;
    if (!e->NextEntryOffset) {
      EXPECT_EQ(iosb.Information, end);
      break;
    }
    EXPECT_EQ(e->NextEntryOffset % 8, 0u);
    EXPECT_EQ(off + e->NextEntryOffset, (end + 7) & ~size_t{7});
    off += e->NextEntryOffset;
  }
  EXPECT_GE(entries, 2u);
  NtClose(dir);
}

}  // namespace
