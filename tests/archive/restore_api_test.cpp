// The engine interface over a restore handle: opening, archive information, comment, searches and
// property lookups, in the order the native program uses them.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

// The archive is made once for the whole suite, and each test opens its own handle on it. The
// tests only read the archive, so they do not depend on their order.
class RestoreInterface : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pulled_ = new PullResult(PartitionArchive("api", 0));
  }
  static void TearDownTestSuite() {
    RemoveVolumes(*pulled_);
    delete pulled_;
  }
  static PTQFS_HANDLE Open() {
    UNICODE_STRING name = Counted(u"E:\\api.001.xbk");
    return TQFSOpen(&name);
  }
  // Static because googletest builds a new fixture object for every test, while the archive has to
  // outlive them all.
  static PullResult* pulled_;
};
PullResult* RestoreInterface::pulled_ = nullptr;

// Follows one handle through its states: 0x83 after the open, 0x44 once the archive information
// has been read, 0x84 after the first search. The calls must stay in this order, since each check
// relies on how far the earlier calls have read.
TEST_F(RestoreInterface, OpenStopsBehindTheHeaderProperties) {
  const size_t mark = EventMark();
  PTQFS_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0u);
  EXPECT_EQ(h->ulState & ~TQFS_FLAG_FIRST_FRAGMENT, 0x83u);
  EXPECT_EQ(h->pMfs, nullptr) << "the object table is read on first use";
  EXPECT_EQ(h->ulBlockSize, 0x2000000u);
  EXPECT_EQ(h->llMaxFileSize, 0);

  TQFS_HEADER info;
  // The filler makes a field that the call leaves untouched show up; the null description buffer
  // below can then only come from the engine.
  memset(&info, 0xCC, sizeof(info));
  ASSERT_EQ(TQFSGetArchiveInfo(h, &info), 0u);
  EXPECT_EQ(memcmp(info.szMagic, "TQFS", 4), 0);
  EXPECT_EQ(info.ulKinds, 2u);
  EXPECT_EQ(info.ulFileNum, 1u);
  EXPECT_EQ(info.usDescription.Buffer, nullptr);
  EXPECT_NE(info.pProperties, h->Header.pProperties) << "the copy has a property set of its own";
  EXPECT_EQ(TQFSPropGetCount(info.pProperties), 2u);
  // The copy owns its property set, so every successful TQFSGetArchiveInfo here is paired with a
  // TQFSHeaderFree.
  TQFSHeaderFree(&info);
  EXPECT_EQ(h->ulState & ~TQFS_FLAG_FIRST_FRAGMENT, 0x44u);
  // Starts with a length and a pointer that are not empty, to prove that an archive without a
  // comment overwrites both.
  UNICODE_STRING comment{1, 1, (PWSTR)1};
  EXPECT_EQ(TQFSGetComment(h, &comment), 0u);
  EXPECT_EQ(comment.Length, 0u);
  EXPECT_EQ(comment.Buffer, nullptr);

  // A search without a match still has to read the object table, and it tells its result through
  // the last status, since it returns only a null pointer.
  UNICODE_STRING drives = Counted(u"PHYSICALDRIVE?");
  TQFS_OBJECT_FIND_DATA data;
  EXPECT_EQ(TQFSFindFirstObject(h, &drives, &data), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0x80000006u);
  EXPECT_EQ(h->ulState & ~TQFS_FLAG_FIRST_FRAGMENT, 0x84u) << "the search read the object table";
  UNICODE_STRING partitions = Counted(u"C:|C:\\");
  PMFS_FIND_CONTEXT search = TQFSFindFirstObject(h, &partitions, &data);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(data.Info.ulKind, 3u);
  EXPECT_EQ(data.Info.ullSize, kPartitionSize);
  UNICODE_STRING volumeInfo = Counted(u"VolumeInfo"), label = Counted(u"Label");
  PVOID value = nullptr;
  ULONG type = 0, index = 0, length = 0;
  EXPECT_EQ(TQFSPropFind(data.pProperties, &volumeInfo, &type, &index, &value, &length), 0u);
  EXPECT_EQ(type, 2u);
  EXPECT_EQ(length, (ULONG)sizeof(EnvVolumeInfo));
  EXPECT_EQ(TQFSPropFind(data.pProperties, &label, &type, &index, &value, &length), 0u);
  EXPECT_EQ(std::u16string((const char16_t*)value), u"SYSTEM");
  // The properties in data are looked up before this call, while the search is still open.
  EXPECT_EQ(TQFSFindClose(search), 0u);

  // A second look at the archive information reads nothing more.
  const size_t reads = EventMark();
  ASSERT_EQ(TQFSGetArchiveInfo(h, &info), 0u);
  TQFSHeaderFree(&info);
  // An unchanged mark means that the second call logged no event at all.
  EXPECT_EQ(EventMark(), reads);
  EXPECT_EQ(TQFSClose(h), 0u);
  // The mark dates from before the open and the list of permitted targets is empty, so a write
  // anywhere during the test would fail here.
  EXPECT_TRUE(WritesOutside(mark, {}).empty());
}

// Each refused open returns null and leaves its own reason in the last status, which must be read
// before the next engine call.
TEST_F(RestoreInterface, OpenRefusesWhatIsNoArchive) {
  size_t mark = ScreenMark();
  UNICODE_STRING missing = Counted(u"E:\\nothing.001.xbk");
  EXPECT_EQ(TQFSOpen(&missing), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0013u);
  const std::string screen = ScreenSince(mark);
  EXPECT_EQ(screen, "\n\rERROR: \"E:\\nothing.001.xbk\": Cannot open backup file!\n\r");

  WriteHostFile("volumes/e/text.001.xbk", Bytes(200, ' '));
  UNICODE_STRING text = Counted(u"\\??\\E:\\text.001.xbk");
  EXPECT_EQ(TQFSOpen(&text), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0004u) << "a first word without a phase";
  // The first word 0x21 passes the check that stopped the spaces, so the open gets as far as the
  // 0x10 at offset 4, the field that the short header case of the damage tests also sets to 16.
  Bytes shortHeader = {0x21, 0, 0, 0, 0x10, 0};
  shortHeader.resize(100);
  WriteHostFile("volumes/e/text.001.xbk", shortHeader);
  EXPECT_EQ(TQFSOpen(&text), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE000Eu);
  RemoveHostFile("volumes/e/text.001.xbk");
  EXPECT_EQ(TQFSOpen(nullptr), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0008u);
}

TEST_F(RestoreInterface, ARunToTheDataPhaseEndLeavesTheEndRecordUnread) {
  PTQFS_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  UNICODE_STRING from = Counted(u"C:"), to = Counted(u"F:");
  // The mapping has to be in place before the read, which does the whole restore in one call.
  ASSERT_EQ(TQFSAddMapping(h, &from, &to), 0u);
  const size_t mark = ScreenMark();
  // No buffer is passed: on a restore handle the data goes to the mapped target and not to the
  // caller.
  ASSERT_EQ(TQFSRead(h, 0x10, nullptr, 0, nullptr), 0u);
  EXPECT_NE(ScreenSince(mark).find("\n\rRestore completed successfully.\n\r"), std::string::npos);
  EXPECT_EQ(h->ulState & (TQFS_PHASE_MASK | TQFS_FLAG_NOT_STARTED), 0x50u);
  // The end record is read on request, and only there.
  ASSERT_EQ(TQFSRead(h, TQFS_FLAG_DONE | TQFS_PHASE_END, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(h->ulState & (TQFS_PHASE_MASK | TQFS_FLAG_DONE), 0x90u);
  EXPECT_EQ(TQFSClose(h), 0u);
}

// A missing handle gives 0xCBCE0003 and a missing argument 0xCBCE0008. Calls that return a pointer
// report the same codes through TQFSGetLastStatus.
TEST_F(RestoreInterface, MissingHandlesAndArguments) {
  EXPECT_EQ(TQFSGetComment(nullptr, nullptr), 0xCBCE0003u);
  EXPECT_EQ(TQFSFindFirstObject(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0003u);
  PTQFS_HANDLE h = Open();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TQFSGetComment(h, nullptr), 0xCBCE0008u);
  UNICODE_STRING c = Counted(u"C:");
  // Setting properties and starting a volume belong to the producing side, so a handle opened for
  // restore refuses both with the same status.
  EXPECT_EQ(TQFSSetStringProperty(h, &c, &c, FALSE), 0xCBCE0016u);
  EXPECT_EQ(TQFSNextVolume(h, FALSE), 0xCBCE0016u);
  EXPECT_EQ(TQFSClose(h), 0u);
}

}  // namespace
}  // namespace archive_test
