// Sources that cannot be read: left out with a warning, or patched with zeros; the archive goes on.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/support/engine_reader.h"
#include "tests/archive/pull_archive.h"
#include "tests/support/text.h"

namespace archive_test {
namespace {

// One row for each moment at which the open can fail. If it fails in TQFSAddObject, the object
// gets no entry and the table holds 1. If it fails only while the archive is pulled, the entry was
// already made and stays, so the table holds 2.
struct UnreadableCase {
  bool faultBeforeAdd;  // the partition cannot be opened when it is added, or only when it is read
  TQFS_STATUS addStatus;
  const char* warning;
  size_t entries;
};

class UnreadablePartition : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadablePartition, WarnsAndLeavesNoRecords) {
  const UnreadableCase c = GetParam();
  const size_t mark = ScreenMark();
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  TQFSShowProgress(h, TRUE);
  UNICODE_STRING name = Counted(u"C:");
  PullResult pulled;
  {
    // The pointer lets the same fault begin either before or after TQFSAddObject. It ends with
    // this block in both cases, before the handle is closed and the volumes are checked.
    std::unique_ptr<ScopedFaults> faults;
    if (c.faultBeforeAdd) faults = std::make_unique<ScopedFaults>(std::vector<std::string>{"open \\??\\C: status=0xC0000022"});
    EXPECT_EQ(TQFSAddObject(h, &name), c.addStatus);
    if (!c.faultBeforeAdd) faults = std::make_unique<ScopedFaults>(std::vector<std::string>{"open \\??\\C: status=0xC0000022"});
    pulled = PullArchive(h, c.faultBeforeAdd ? "unreadable1" : "unreadable2", 0);
  }
  EXPECT_EQ(TQFSClose(h), 0u);
  const ArchiveContents archive = CheckArchive(pulled, 0, 0);
  ASSERT_EQ(archive.views.size(), 1u);
  EXPECT_EQ(archive.views[0].entries.size(), c.entries);
  EXPECT_TRUE(archive.views[0].records.empty()) << "no records for a source that cannot be read";
  const std::string screen = ScreenSince(mark);
  EXPECT_NE(screen.find(c.warning), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n\rBackup creation completed with warnings.\n\r"), std::string::npos);
  EXPECT_NE(screen.rfind(" 100% completed "), std::string::npos) << "the progress jumps by the left-out size";
  EXPECT_EQ(screen.find("pos > maxLen"), std::string::npos);
  RemoveVolumes(pulled);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnreadablePartition,
    ::testing::Values(
        UnreadableCase{true, TQFS_STATUS_FILE_NOT_INCLUDED,
                       "WARNING: \"C:\": partition (or hard drive) not found and can't be backed up.\n\r", 1},
        UnreadableCase{false, 0, "WARNING: \"C:\": can't add to backup (ERROR: Access denied to the specified file.)\n\r",
                       2}));

TEST(DeviceReadError, RangeBecomesZerosAndReadingGoesOn) {
  const size_t mark = ScreenMark();
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  TQFSShowProgress(h, TRUE);
  UNICODE_STRING name = Counted(u"C:");
  ASSERT_EQ(TQFSAddObject(h, &name), 0u);
  h->ulBlockPos = 50000;
  PullResult pulled;
  {
    // The fault names only the first bytes of the range, but a whole 64 KiB block is lost: the
    // block at 0x80000 touches them, so everything up to 0x90000 is expected as zeros.
    ScopedFaults faults({"read \\??\\C: offset=0x80000-0x80001 status=0xC000009C"});
    pulled = PullArchive(h, "badrange", 512 * 1024);
  }
  TQFSClose(h);
  const ArchiveContents archive = CheckArchive(pulled, 512 * 1024, 50000);
  Bytes expected = ImageBytes(0, kPartitionOffset, kPartitionSize);
  std::fill(expected.begin() + 0x80000, expected.begin() + 0x90000, 0);
  // Index 0 is the table's root entry, so the only object added has index 1.
  ASSERT_EQ(archive.data.count(1), 1u);
  EXPECT_TRUE(archive.data.at(1) == expected) << "the bad 64 KiB are zeros, the rest is the partition";
  EXPECT_TRUE(ReadBackWithEngine(pulled.volumes).data[1] == expected);
  const std::string screen = ScreenSince(mark);
  EXPECT_NE(screen.find("WARNING: \"C:\": can't read data, Offset=0x0 80000, Length=0x10000 (ERROR: Device read/write "
                        "data error.)\n\r"),
            std::string::npos)
      << screen;
  // A partition keeps its full length with zeros in the gap, so it is not reported as truncated; a
  // file with a failed read is, as the next test shows.
  EXPECT_EQ(screen.find("file truncated"), std::string::npos);
  EXPECT_NE(screen.find("\n\rBackup creation completed with warnings.\n\r"), std::string::npos);
  EXPECT_NE(screen.rfind(" 100% completed "), std::string::npos);
  RemoveVolumes(pulled);
}

// Unlike a partition, a file ends at its first failed read. The 200000 bytes span four blocks of
// 64 KiB, the last one partial; the second read fails at offset 0x10000, so just the first 65536
// bytes are kept.
TEST(FileReadError, FileIsCutShortWithCompleteRecords) {
  Bytes contents(200000);
  for (size_t i = 0; i < contents.size(); i++) contents[i] = (uint8_t)(i * 31 / 7);
  WriteHostFile("volumes/c/cut/f.bin", contents);
  const size_t mark = ScreenMark();
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  UNICODE_STRING root = Counted(u"C:\\");
  UNICODE_STRING folder = Counted(u"C:\\cut");
  UNICODE_STRING file = Counted(u"C:\\cut\\f.bin");
  ASSERT_EQ(TQFSAddObject(h, &root), 0u);
  ASSERT_EQ(TQFSAddObject(h, &folder), 0u);
  ASSERT_EQ(TQFSAddObject(h, &file), 0u);
  PullResult pulled;
  {
    ScopedFaults faults({"read \\??\\C:\\cut\\f.bin nth=2 status=0xC000009C"});
    pulled = PullArchive(h, "cutfile", 0, true);
  }
  TQFSClose(h);
  const ArchiveContents archive = CheckArchive(pulled, 0, 0);
  ASSERT_EQ(archive.data.count(3), 1u);
  EXPECT_EQ(archive.starts.at(3), 1);
  EXPECT_EQ(archive.ends.at(3), 1) << "object start, data records and object end are complete";
  EXPECT_TRUE(archive.data.at(3) == Bytes(contents.begin(), contents.begin() + 65536)) << "the first block only";
  const std::string screen = ScreenSince(mark);
  EXPECT_NE(screen.find("WARNING: \"C:\\cut\\f.bin\": can't read data, Offset=0x0 10000, Length=0x10000"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("WARNING: \"C:\\cut\\f.bin\": file truncated (not entire file is written)\n\r"),
            std::string::npos);
  EXPECT_NE(screen.find("completed with warnings"), std::string::npos);
  RemoveVolumes(pulled);
  RemoveHostFile("volumes/c/cut/f.bin");
}

// A cut-short file whose object end record the end of a full volume cuts: the record is written
// again in the next volume, and nothing of the source is read, framed or reported a second time.
TEST(FileReadError, EndRecordCutByAFullVolumeIsOnlyWrittenAgain) {
  Bytes contents(200000);
  for (size_t i = 0; i < contents.size(); i++) contents[i] = (uint8_t)(i * 31 / 7);
  WriteHostFile("volumes/c/cutend/f.bin", contents);
  // A padding property on the file's entry moves everything behind the object table.
  auto backup = [](ULONG pad, uint64_t maxSize, const std::string& stem) {
    PTQFS_HANDLE h = TQFSCreate();
    // The lambda returns a value, and gtest's ASSERT macros work only in functions returning void,
    // so EXPECT is used here.
    EXPECT_NE(h, nullptr);
    TQFSShowProgress(h, TRUE);
    for (const char16_t* object : {u"C:\\", u"C:\\cutend", u"C:\\cutend\\f.bin"}) {
      UNICODE_STRING name = Counted(object);
      EXPECT_EQ(TQFSAddObject(h, &name), 0u);
    }
    const Bytes padding(pad, 0x5A);
    UNICODE_STRING padName = Counted(u"Pad");
    // Set directly after the file was added, so that the property belongs to the file's entry.
    EXPECT_EQ(TQFSSetBinaryProperty(h, &padName, padding.data(), pad, FALSE), 0u);
    PullResult pulled;
    {
      ScopedFaults faults({"read \\??\\C:\\cutend\\f.bin nth=2 status=0xC000009C"});
      pulled = PullArchive(h, stem, maxSize, true);
    }
    TQFSClose(h);
    return pulled;
  };

  // Without a limit the object end record (10 bytes) stands right before the end record, the
  // last 6 bytes of the stream.
  const PullResult probe = backup(1, 0, "cutend0");
  ASSERT_EQ(probe.status, 0u);
  ASSERT_EQ(probe.volumes.size(), 1u);
  // 16 is the 10 bytes of the object end record plus the 6 of the end record behind it, which
  // gives the offset where the object end record starts.
  const uint64_t objectEnd = ReadVolume(probe.volumes[0]).engineEnd - 16;
  RemoveVolumes(probe);
  const uint64_t maxSize = 65536;
  // Keeps the unsigned subtraction below from wrapping around.
  ASSERT_LT(objectEnd + 3, maxSize);
  // The end of the first volume falls 3 bytes into that record.
  const ULONG pad = 1 + (ULONG)(maxSize - 3 - objectEnd);

  // Taken after the probe, which prints the same warnings; an earlier mark would make the counts
  // below come out as two.
  const size_t mark = ScreenMark();
  const PullResult pulled = backup(pad, maxSize, "cutend1");
  const ArchiveContents archive = CheckArchive(pulled, maxSize, 0);
  ASSERT_GE(pulled.volumes.size(), 2u);
  const Bytes& first = pulled.volumes[0];
  // These are the record's first 3 bytes. Without this check the test could pass although the cut
  // had missed the record, for example after a change to the table's layout.
  EXPECT_TRUE(Bytes(first.end() - 3, first.end()) == Bytes({0x28, 0x04, 0x00})) << "the volume cut the end record";
  EXPECT_EQ(archive.starts.at(3), 1);
  EXPECT_EQ(archive.ends.at(3), 1);
  EXPECT_TRUE(archive.data.at(3) == Bytes(contents.begin(), contents.begin() + 65536)) << "no data behind the cut";
  EXPECT_EQ(ReadBackWithEngine(pulled.volumes).status, 0u);
  const std::string screen = ScreenSince(mark);
  // Exactly one of each warning shows that going on in the next volume did not repeat the failed
  // read or the report of the truncation.
  EXPECT_EQ(zeltest::Occurrences(screen, "WARNING: \"C:\\cutend\\f.bin\": can't read data"), 1u) << screen;
  EXPECT_EQ(zeltest::Occurrences(screen, "WARNING: \"C:\\cutend\\f.bin\": file truncated"), 1u) << screen;
  EXPECT_NE(screen.rfind(" 100% completed "), std::string::npos);
  EXPECT_EQ(screen.find("pos > maxLen"), std::string::npos);
  RemoveVolumes(pulled);
  RemoveHostFile("volumes/c/cutend/f.bin");
}

}  // namespace
}  // namespace archive_test
