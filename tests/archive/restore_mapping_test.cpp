// The mapping table: pairs, target paths at component boundaries, target folders, and what a
// restore does with objects that no pair maps or that grow beyond their recorded size.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

// Checks the mapping table at two levels. The first tests fill a table in restore mode and ask it
// directly for target paths and target folders, while the ImageMapping tests run whole restores
// and judge them by status, screen text and the bytes on the target drive. Those restores share
// one archive whose volume files stay on the machine between tests, so a test that alters the
// files has to put the originals back. Where target bytes are compared, the drive is first filled
// with 0xEE to make unwritten ranges visible.
struct MappedCase {
  const char16_t* from;
  const char16_t* to;
  const char16_t* name;
  const char16_t* target;  // null: refused with 0xCBCE000C
  LONG pair;
};

class MappedPath : public ::testing::TestWithParam<MappedCase> {};

TEST_P(MappedPath, MatchesAtComponentBoundaries) {
  const MappedCase c = GetParam();
  TQFS_HANDLE h{};
  h.ulMode = TQFS_MODE_RESTORE;
  UNICODE_STRING other = Counted(u"Z:"), otherTo = Counted(u"Y:");
  UNICODE_STRING from = Counted(c.from), to = Counted(c.to);
  ASSERT_EQ(TQFSAddMapping(&h, &other, &otherTo), 0u);
  ASSERT_EQ(TQFSAddMapping(&h, &from, &to), 0u);
  UNICODE_STRING name = Counted(c.name);
  // No row expects 7, so the check on the index passes only if the call stored one itself, -1
  // included.
  LONG pair = 7;
  PCWSTR path = TQFSMappedPath(&h.MappingTable, &name, &pair);
  if (c.target == nullptr) {
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE000Cu);
  } else {
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string((const char16_t*)path), std::u16string(c.target));
    EXPECT_EQ(pair, c.pair);
  }
  TQFSFreeMappings(&h.MappingTable);
  EXPECT_EQ(h.MappingTable.ulCount, 0u);
  EXPECT_EQ(h.MappingTable.pFrom, nullptr);
}

// C:X and PHYSICALDRIVE12 begin with the text of a mapped name but go on within the same
// component, so they must stay unmapped.
INSTANTIATE_TEST_SUITE_P(
    Table, MappedPath,
    ::testing::Values(MappedCase{u"C:", u"E:", u"C:", u"\\??\\E:", 1},
                      MappedCase{u"C:", u"E:", u"C:\\Data", u"\\??\\E:\\Data", 1},
                      MappedCase{u"C:", u"E:", u"C:X", u"\\??\\C:X", -1},
                      MappedCase{u"C:\\", u"\\??\\D:\\Restore\\", u"C:\\Data\\a.txt", u"\\??\\D:\\Restore\\Data\\a.txt", 1},
                      MappedCase{u"C:\\", u"\\??\\D:\\Restore\\", u"C:\\", u"\\??\\D:\\Restore\\", 1},
                      MappedCase{u"C:\\", u"\\??\\D:\\Restore", u"C:\\Data", nullptr, 1},
                      MappedCase{u"PHYSICALDRIVE0", u"PHYSICALDRIVE1", u"PHYSICALDRIVE0", u"\\??\\PHYSICALDRIVE1", 1},
                      MappedCase{u"PHYSICALDRIVE1", u"PHYSICALDRIVE2", u"PHYSICALDRIVE12", u"\\??\\PHYSICALDRIVE12", -1},
                      MappedCase{u"Z:", u"X:", u"Z:", u"\\??\\Y:", 0}));

// A refused pair must leave the table empty, and a null handle has a status of its own.
TEST(Mappings, OnlyRestoreHandlesTakePairs) {
  PTQFS_HANDLE backup = TQFSCreate();
  UNICODE_STRING from = Counted(u"C:"), to = Counted(u"E:");
  EXPECT_EQ(TQFSAddMapping(backup, &from, &to), 0xCBCE0016u);
  EXPECT_EQ(backup->MappingTable.ulCount, 0u);
  TQFSClose(backup);
  EXPECT_EQ(TQFSAddMapping(nullptr, &from, &to), 0xCBCE0003u);
}

// Both pairs start from C:\, which is no conflict here because folders are made by pair index.
// Index -1, the answer for an unmapped name, has to succeed as well.
TEST(Mappings, FoldersOfATargetAreMadeOnceWithOrWithoutTheNtPrefix) {
  TQFS_HANDLE h{};
  h.ulMode = TQFS_MODE_RESTORE;
  UNICODE_STRING from = Counted(u"C:\\"), nt = Counted(u"\\??\\D:\\Levels\\one\\two\\"), win32 = Counted(u"D:\\Win32\\x\\");
  ASSERT_EQ(TQFSAddMapping(&h, &from, &nt), 0u);
  ASSERT_EQ(TQFSAddMapping(&h, &from, &win32), 0u);
  EXPECT_EQ(TQFSCreateMappingDirs(&h.MappingTable, -1), 0u);
  EXPECT_EQ(TQFSCreateMappingDirs(&h.MappingTable, 0), 0u);
  EXPECT_EQ(TQFSCreateMappingDirs(&h.MappingTable, 1), 0u);
  EXPECT_TRUE(EnvFileExistsW((PCWSTR)u"\\??\\D:\\Levels\\one\\two"));
  EXPECT_TRUE(EnvFileExistsW((PCWSTR)u"\\??\\D:\\Win32\\x"));
  EXPECT_EQ(h.MappingTable.pCreated[0], 1u);
  // The mark is the length of the event log, so an equal mark afterwards means that the repeated
  // call did not even open a folder to see whether it exists.
  const size_t mark = EventMark();
  EXPECT_EQ(TQFSCreateMappingDirs(&h.MappingTable, 0), 0u);
  EXPECT_EQ(EventMark(), mark) << "a pair's folders are looked up once";
  TQFSFreeMappings(&h.MappingTable);
}

// The archive is pulled once for the suite, and the fixture owns both the result and its volume
// files until teardown.
class ImageMapping : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pulled_ = new PullResult(PartitionArchive("map_image", 256 * 1024));
  }
  static void TearDownTestSuite() {
    RemoveVolumes(*pulled_);
    delete pulled_;
  }
  static PullResult* pulled_;
};
PullResult* ImageMapping::pulled_ = nullptr;

// The empty list of allowed targets makes any logged write count as outside. The pair for D: finds
// no object in the archive, which RunRestore accepts, so the read still takes place.
TEST_F(ImageMapping, AnObjectNoPairMapsIsReadAndDropped) {
  const RestoreRun run = RunRestore(*pulled_, {{u"D:", u"F:"}}, {});
  EXPECT_EQ(run.status, 0u) << run.stage;
  EXPECT_NE(run.screen.find("WARNING: \"C:\": not mapped, skipped\n\r"), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("\n\rRestore completed with warnings.\n\r"), std::string::npos);
  EXPECT_EQ(run.screen.find("completed successfully"), std::string::npos);
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
}

// A target that fails to open does not fail the restore: the status stays 0, and the screen text
// is what tells this run from a full success.
TEST_F(ImageMapping, ATargetThatCannotBeOpenedIsAWarning) {
  const RestoreRun run = RunRestore(*pulled_, {{u"C:", u"Q:"}}, {"\\??\\Q:"});
  EXPECT_EQ(run.status, 0u) << run.stage;
  EXPECT_NE(run.screen.find("WARNING: \"Q:\": can't open device ("), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("\n\rRestore completed with warnings.\n\r"), std::string::npos);
}

// Data goes out in pieces of 0x10000 bytes, so the third write covers 0x20000 up to 0x30000. That
// range must keep its 0xEE fill while the bytes on both sides equal the source.
TEST_F(ImageMapping, AFailedWriteOnADeviceSkipsItsPieceAndGoesOn) {
  WriteHostFile("disks/PHYSICALDRIVE2.img", Bytes(16u << 20, 0xEE));
  RestoreRun run;
  {
    ScopedFaults faults({"write \\??\\F: nth=3 status=STATUS_IO_DEVICE_ERROR"});
    run = RunRestore(*pulled_, {{u"C:", u"F:"}}, {"\\??\\F:"});
  }
  EXPECT_EQ(run.status, 0u) << run.stage;
  EXPECT_NE(run.screen.find("WARNING: \"F:\": can't write data, Offset=0x0 20000, Length=0x10000 ("),
            std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find("\n\rRestore completed with warnings.\n\r"), std::string::npos);
  const Bytes source = ImageBytes(0, kPartitionOffset, kPartitionSize);
  const Bytes target = ImageBytes(2, kPartitionOffset, kPartitionSize);
  ASSERT_EQ(target.size(), source.size());
  EXPECT_TRUE(Bytes(target.begin() + 0x20000, target.begin() + 0x30000) == Bytes(0x10000, 0xEE)) << "the failed piece";
  EXPECT_TRUE(Bytes(target.begin(), target.begin() + 0x20000) == Bytes(source.begin(), source.begin() + 0x20000));
  EXPECT_TRUE(Bytes(target.begin() + 0x30000, target.end()) == Bytes(source.begin() + 0x30000, source.end()))
      << "the writes after it go on";
}

TEST_F(ImageMapping, BytesBeyondTheRecordedSizeAreNeverWritten) {
  PullResult patched = *pulled_;
  // The extra 512 bytes put the recorded end inside a piece. With a partition size that is a
  // multiple of 65536, the size ends 65024 bytes into the fourth piece from the end.
  const uint64_t recorded = kPartitionSize - 3 * 65536 - 512;
  for (Bytes& v : patched.volumes) memcpy(&v[256], &recorded, 8);  // the object's size in every table
  StoreVolumes(patched);
  WriteHostFile("disks/PHYSICALDRIVE2.img", Bytes(16u << 20, 0xEE));
  const RestoreRun run = RunRestore(patched, {{u"C:", u"F:"}}, {"\\??\\F:"});
  // The originals go back before the results are checked, because the other tests of this fixture
  // restore from the same files.
  StoreVolumes(*pulled_);
  EXPECT_EQ(run.stage, "read");
  EXPECT_EQ(run.status, 0xCBCE0017u);
  EXPECT_NE(run.screen.find("File is larger than its length."), std::string::npos);
  EXPECT_EQ(run.screen.find("Restore completed"), std::string::npos);
  // The range starts at the piece holding the recorded end, not at that end: the crossing piece is
  // dropped whole, including its bytes below the limit.
  const Bytes beyond = ImageBytes(2, kPartitionOffset + recorded - (recorded % 65536), kPartitionSize - (recorded - recorded % 65536));
  EXPECT_TRUE(beyond == Bytes(beyond.size(), 0xEE)) << "the piece that would pass the size is not written";
}

}  // namespace
}  // namespace archive_test
