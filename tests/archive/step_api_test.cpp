// The step loop and the backup entry points: arguments, states, volume switching, properties,
// archive information, progress, the error report and closing.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/pull_archive.h"
#include "tests/support/volume_reader.h"

namespace archive_test {
namespace {

// Drives backup handles through their public calls and checks statuses, handle fields and the
// bytes produced. A handle is created, given objects, properties and a size, then read until a
// read comes back short; the first read fixes the objects and properties. When a volume is full,
// reads give no bytes until the caller moves to the next volume. Further tests cover null handles,
// a restore handle without volumes, closing, and the progress line, whose output is compared from
// a mark in the screen log.
PTQFS_HANDLE PartitionHandle() {
  PTQFS_HANDLE h = TQFSCreate();
  UNICODE_STRING c = Counted(u"C:");
  EXPECT_EQ(TQFSAddObject(h, &c), 0u);
  return h;
}

TEST(StepLoop, ArgumentsAndEmptyPulls) {
  Bytes buffer(16);
  // Starts at a value other than 0, so the check below proves that the failing call cleared it.
  ULONG done = 7;
  EXPECT_EQ(TQFSRead(nullptr, 0, buffer.data(), 16, &done), TQFS_STATUS_NO_HANDLE);
  EXPECT_EQ(done, 0u);
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->ulState, 0x41u);
  EXPECT_EQ(h->ulMode, TQFS_MODE_BACKUP);
  EXPECT_EQ(h->llMaxFileSize, 0x40000000);
  // A null buffer is refused only when bytes are asked for; the next call shows that a length of 0
  // succeeds and yields nothing.
  EXPECT_EQ(TQFSRead(h, 0, nullptr, 16, &done), TQFS_STATUS_NO_PARAMETER);
  EXPECT_EQ(TQFSRead(h, 0, buffer.data(), 0, &done), 0u);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(TQFSGetLastStatus(), 0u);
  // An archive of the root alone still has a header, its properties, a table and an end record.
  Bytes all;
  // The bound keeps a read that never comes back short from hanging the test; 100 reads of 16
  // bytes allow 1600 in all.
  for (int i = 0; i < 100; i++) {
    EXPECT_EQ(TQFSRead(h, 0, buffer.data(), 16, &done), 0u);
    all.insert(all.end(), buffer.begin(), buffer.begin() + done);
    if (done < 16) break;
  }
  EXPECT_EQ(TQFSRead(h, 0, buffer.data(), 16, &done), 0u);
  EXPECT_EQ(done, 0u) << "a finished archive gives nothing more";
  const VolumeView view = ReadVolume(all);
  EXPECT_EQ(view.error, "");
  EXPECT_EQ(view.entries.size(), 1u);
  EXPECT_TRUE(view.endRecord);
  EXPECT_TRUE(view.records.empty());
  EXPECT_EQ(TQFSClose(h), 0u);
}

TEST(StepLoop, VolumeSwitchProtocol) {
  PTQFS_HANDLE h = PartitionHandle();
  // Equal to the read size, so one read fills the first volume to its last byte and the switch
  // falls exactly between two reads.
  const ULONG limit = 64 * 1024;
  ASSERT_EQ(TQFSSetMaxFileSize(h, limit, 0), 0u);
  Bytes buffer(65536);
  ULONG done = 0;
  ASSERT_EQ(TQFSRead(h, 0, buffer.data(), 65536, &done), 0u);
  EXPECT_EQ(done, 65536u) << "the first volume is complete";
  // Allowed although a whole volume has been handed out, because the full volume is finished.
  // Compare the refusal at the end of this test, where a volume is only partly read.
  EXPECT_EQ(TQFSSetMaxFileSize(h, limit, 0), 0u) << "the next volume has no bytes yet";
  EXPECT_EQ(TQFSRead(h, 0, buffer.data(), 65536, &done), TQFS_STATUS_MAX_FILE_SIZE);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(TQFSRead(h, 0, buffer.data(), 65536, &done), TQFS_STATUS_MAX_FILE_SIZE) << "again without TQFSNextVolume";
  // During the switch the size goes to the waiting volume, not to the full one.
  ASSERT_EQ(TQFSSetMaxFileSize(h, 2 * limit, 0), 0u);
  ASSERT_NE(h->pNextVolume, nullptr);
  EXPECT_EQ(h->pNextVolume->llMaxFileSize, 2 * limit);
  EXPECT_EQ(h->llMaxFileSize, limit);
  // TRUE stands for a new disc and raises the disk number from 1 to 2. The call also uses up the
  // waiting volume, which is why a second one is refused.
  ASSERT_EQ(TQFSNextVolume(h, TRUE), 0u);
  EXPECT_EQ(h->Header.ulDiskNum, 2u);
  EXPECT_EQ(TQFSNextVolume(h, FALSE), TQFS_STATUS_INVALID_OPERATION) << "nothing waits any more";
  ASSERT_EQ(TQFSRead(h, 0, buffer.data(), 65536, &done), 0u);
  uint32_t fileNum, diskNum;
  // Copied with memcpy because the header fields are packed: offsets 30 and 34 are not aligned for
  // a 32-bit load.
  memcpy(&fileNum, &buffer[30], 4);
  memcpy(&diskNum, &buffer[34], 4);
  EXPECT_EQ(fileNum, 2u);
  EXPECT_EQ(diskNum, 2u) << "a new disc counts the disk number up";
  // The second volume holds 128 KiB and only 64 KiB are out, so its size can no longer change.
  EXPECT_EQ(TQFSSetMaxFileSize(h, limit, 0), TQFS_STATUS_INVALID_OPERATION) << "bytes of this volume are out";
  EXPECT_EQ(TQFSClose(h), 0u);
}

TEST(StepLoop, NextVolumeWithNothingWaiting) {
  PTQFS_HANDLE h = TQFSCreate();
  EXPECT_EQ(TQFSNextVolume(h, TRUE), TQFS_STATUS_INVALID_OPERATION);
  // The refused call leaves the disk number alone, even though a new disc was asked for.
  EXPECT_EQ(h->Header.ulDiskNum, 1u);
  EXPECT_EQ(TQFSNextVolume(nullptr, TRUE), TQFS_STATUS_NO_HANDLE);
  EXPECT_EQ(TQFSSetMaxFileSize(nullptr, 1, 0), TQFS_STATUS_NO_HANDLE);
  TQFSClose(h);
}

TEST(StepLoop, FailureInTheDataPhasePrintsTheErrorReport) {
  PTQFS_HANDLE h = PartitionHandle();
  // The table ends at 288: 100 bytes of data fit, too few for a volume.
  ASSERT_EQ(TQFSSetMaxFileSize(h, 388, 0), 0u);
  const size_t mark = ScreenMark();
  Bytes buffer(65536);
  ULONG done = 0;
  EXPECT_EQ(TQFSRead(h, 0, buffer.data(), 65536, &done), TQFS_STATUS_MAX_SIZE_TOO_SMALL);
  EXPECT_EQ(TQFSGetLastStatus(), TQFS_STATUS_MAX_SIZE_TOO_SMALL);
  const std::string screen = ScreenSince(mark);
  // Sizes are printed as a high and a low half in hex: 0x184 is the limit of 388, and 0x10000 is a
  // position 65536 bytes into the source.
  const char* lines[] = {"\n\rERROR: Max file size is not enough to create/restore backup.\n\r",
                         "Detailed Error Info:\n\r",
                         "filename=<C:>\n\r",
                         "header.ulFileNum=0x1\n\r",
                         "ulFileInd=0x1, llBkSize=0x0 184\n\r",
                         "llFilePos=0x0 10000, llCurBkSize=0x0 184\n\r",
                         "llLastSizePos1=0x0 0, llLastSizePos2=0x0 0\n\r",
                         "UnReadSize=0x0, ushlWriteSize=0x"};
  size_t at = 0;
  for (const char* line : lines) {
    // Searching from the previous match checks the order too, while other output may stand between
    // the lines. A missing line does not move the start, so the later ones are still looked for.
    const size_t found = screen.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << screen;
    if (found != std::string::npos) at = found;
  }
  EXPECT_EQ(TQFSClose(h), 0u) << "closing after a failure also closes the open device";
}

TEST(BackupInterface, PropertiesGoToTheHeaderThenToTheNewestObject) {
  PTQFS_HANDLE h = TQFSCreate();
  UNICODE_STRING comment = Counted(u"Comment");
  UNICODE_STRING text = Counted(u"nightly");
  // No object has been added yet, so this property belongs to the archive header. The Tag property
  // below comes after C: was added and goes to that object.
  ASSERT_EQ(TQFSSetStringProperty(h, &comment, &text, FALSE), 0u);
  UNICODE_STRING c = Counted(u"C:");
  ASSERT_EQ(TQFSAddObject(h, &c), 0u);
  UNICODE_STRING tag = Counted(u"Tag");
  const UCHAR bytes[3] = {1, 2, 3};
  ASSERT_EQ(TQFSSetBinaryProperty(h, &tag, bytes, 3, FALSE), 0u);

  TQFS_HEADER info{};
  ASSERT_EQ(TQFSGetArchiveInfo(h, &info), 0u);
  EXPECT_EQ(memcmp(info.szMagic, "TQFS", 4), 0);
  EXPECT_EQ(info.ulKinds, 0u) << "not prepared before the first read";
  EXPECT_NE(info.pProperties, h->Header.pProperties) << "the copy has its own set";
  // Only Comment is counted, which shows that Tag did not end up in the header.
  EXPECT_EQ(TQFSPropGetCount(info.pProperties), 1u);
  // The caller owns the copied property set and must release it before info is filled again.
  TQFSHeaderFree(&info);

  Bytes buffer(65536);
  ULONG done = 0;
  // The first read prepares the archive. From then on properties and objects are refused, with
  // different statuses, and the object kinds are known.
  ASSERT_EQ(TQFSRead(h, 0, buffer.data(), 65536, &done), 0u);
  EXPECT_EQ(TQFSSetStringProperty(h, &comment, &text, FALSE), TQFS_STATUS_INVALID_OPERATION);
  EXPECT_EQ(TQFSSetBinaryProperty(h, &tag, bytes, 3, FALSE), TQFS_STATUS_INVALID_OPERATION);
  EXPECT_EQ(TQFSAddObject(h, &c), TQFS_STATUS_MFS_FINALIZED);
  ASSERT_EQ(TQFSGetArchiveInfo(h, &info), 0u);
  EXPECT_EQ(info.ulKinds, 2u);
  TQFSHeaderFree(&info);

  const VolumeView view = ReadVolume(buffer);
  // Other header properties stand before "0" and "1".
  bool found = false;
  const Bytes value = FindProperty(view.properties, u"Comment", &found);
  EXPECT_TRUE(found);
  // The caller's property takes 40 bytes: 14 for the seven UTF-16 units of Comment, 16 for nightly
  // with its terminating null, and 10 besides. The next property therefore starts at offset 40.
  EXPECT_EQ(view.properties.size(), 16u + 20u + (10u + 14u + 16u));
  EXPECT_EQ(view.properties[10 + 14 + 16], 16) << "\"0\" follows the caller's property";
  ASSERT_EQ(view.entries.size(), 2u);
  // Entry 0 is the root, which is in the table even without objects, so C: is entry 1.
  EXPECT_TRUE(FindProperty(view.entries[1].properties, u"Tag") == Bytes(bytes, bytes + 3));
  EXPECT_EQ(TQFSClose(h), 0u);
}

TEST(BackupInterface, MissingHandles) {
  UNICODE_STRING c = Counted(u"C:");
  EXPECT_EQ(TQFSAddObject(nullptr, &c), TQFS_STATUS_NO_HANDLE);
  EXPECT_EQ(TQFSSetStringProperty(nullptr, &c, &c, FALSE), TQFS_STATUS_NO_HANDLE);
  EXPECT_EQ(TQFSSetBinaryProperty(nullptr, &c, nullptr, 0, FALSE), TQFS_STATUS_NO_HANDLE);
  EXPECT_EQ(TQFSShowProgress(nullptr, TRUE), FALSE);
  EXPECT_EQ(TQFSGetArchiveInfo(nullptr, nullptr), TQFS_STATUS_NO_HANDLE);
  EXPECT_EQ(TQFSClose(nullptr), TQFS_STATUS_NO_HANDLE);
  PTQFS_HANDLE h = TQFSCreate();
  // The return value is the previous setting, not a success flag: FALSE for a new handle, then
  // TRUE once progress was switched on.
  EXPECT_EQ(TQFSShowProgress(h, TRUE), FALSE);
  EXPECT_EQ(TQFSShowProgress(h, FALSE), TRUE);
  EXPECT_EQ(TQFSGetArchiveInfo(h, nullptr), TQFS_STATUS_NO_PARAMETER);
  TQFSClose(h);
}

TEST(BackupInterface, RestoreHandleWithoutVolumesFindsNoHeader) {
  TQFS_HANDLE restore{};
  restore.ulMode = TQFS_MODE_RESTORE;
  restore.ulState = 0x41;
  EXPECT_EQ(TQFSRead(&restore, 0x83, nullptr, 0, nullptr), TQFS_STATUS_HEADER_CORRUPT);
  // Released by hand, since this handle lives on the stack and is not passed to TQFSClose.
  TQFSRingFree(&restore.InRing);
  UNICODE_STRING c = Counted(u"C:");
  EXPECT_EQ(TQFSSetStringProperty(&restore, &c, &c, FALSE), TQFS_STATUS_INVALID_OPERATION);
}

TEST(BackupInterface, CloseLeavesABlockWithoutMagicAlone) {
  PTQFS_HANDLE block = (PTQFS_HANDLE)EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, sizeof(TQFS_HANDLE));
  ASSERT_NE(block, nullptr);
  block->ulMode = 0x1234;
  EXPECT_EQ(TQFSClose(block), 0u);
  EXPECT_EQ(block->ulMode, 0x1234u) << "nothing released or zeroed";
  // Closing returned success without freeing the block, so it still belongs to the test.
  EnvMemFree(ENV_HEAP_DEFAULT, block);
}

TEST(Progress, LineShowsWholePercentagesRightAligned) {
  TQFS_PROGRESS p{};
  p.ullTotal = 1000;
  p.bDisplay = 1;
  size_t mark = ScreenMark();
  // 5 of 1000 is 0.5%, cut to 0, and an unchanged percentage prints nothing. The next 5 make it
  // 1%, and since the mark has not moved, the check also proves that just one line was printed.
  TQFSProgressUpdate(&p, 5, FALSE);
  EXPECT_EQ(ScreenSince(mark), "") << "still 0%";
  TQFSProgressUpdate(&p, 5, FALSE);
  EXPECT_EQ(ScreenSince(mark), "\r   1% completed ");
  mark = ScreenMark();
  TQFSProgressUpdate(&p, 0, TRUE);
  EXPECT_EQ(ScreenSince(mark), "\r   1% completed ") << "forced after a warning";
  mark = ScreenMark();
  TQFSProgressUpdate(&p, 990, FALSE);
  EXPECT_EQ(ScreenSince(mark), "\r 100% completed ");
  p.bDisplay = 0;
  mark = ScreenMark();
  // The amount is signed: 1000 less 500 leaves 50%, which is recorded although nothing is shown.
  TQFSProgressUpdate(&p, -500, FALSE);
  EXPECT_EQ(ScreenSince(mark), "");
  EXPECT_EQ(p.ulLastPercent, 50u) << "kept with the display off";
  p.bDisplay = 1;
  mark = ScreenMark();
  // 500 plus 600 is 1100 of 1000. Passing the total gives a warning, and the percentage is shown
  // as 110 rather than capped.
  TQFSProgressUpdate(&p, 600, FALSE);
  const std::string screen = ScreenSince(mark);
  EXPECT_NE(screen.find("internal serious warning: pos > maxLen !!!!\n\r"), std::string::npos);
  EXPECT_NE(screen.find("\r 110% completed "), std::string::npos);
}

}  // namespace
}  // namespace archive_test
