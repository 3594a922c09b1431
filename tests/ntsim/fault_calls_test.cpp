/*
 * Checks how file and device calls behave when they are made to fail, either by rules added to the
 * machine or by a volume running out of space. A rule names an operation and a path, may narrow
 * them by count or byte range, and gives a status or a shortened length. It has to be added before
 * the calls it should affect. The tests then look at the status and at what the failed call left
 * behind.
 */
#include "tests/ntsim/nt_calls.h"
#include "tests/support/machine_faults.h"

namespace {

class FaultTest : public MachineTest {
 protected:
  // The ASSERT only leaves this helper; a rule that is refused marks the test as failed, but the
  // test carries on.
  void Rule(const std::string& text) { ASSERT_TRUE(zeltest::AddFault(M(), text)); }
};

TEST_F(FaultTest, TheThirdWriteToAVolumeFileFailsWithDiskFull) {
  Rule("write \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_DISK_FULL");
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\E:\\BackupData.001.xbk", GENERIC_WRITE, 0, FILE_CREATE, kSyncOptions, h),
            STATUS_SUCCESS);
  std::string block(1000, 'b');
  NTSTATUS results[4];
  for (auto& r : results) r = WriteAll(h, block);
  EXPECT_EQ(results[0], STATUS_SUCCESS);
  EXPECT_EQ(results[1], STATUS_SUCCESS);
  EXPECT_EQ(results[2], STATUS_DISK_FULL);
  EXPECT_EQ(results[3], STATUS_SUCCESS);
  FILE_STANDARD_INFORMATION standard{};
  ASSERT_EQ(QueryStandard(h, standard), STATUS_SUCCESS);
  // Had the failed write moved the file position, the fourth block would have ended at 4000.
  EXPECT_EQ(standard.EndOfFile.QuadPart, 3000);  // the failed write wrote nothing
  NtClose(h);
}

TEST_F(FaultTest, ShortReadsOpenFailuresAndRawRanges) {
  Rule("read \\??\\C:\\WINDOWS\\win.ini short=4");
  Rule("open \\??\\C:\\*.sys status=STATUS_ACCESS_DENIED");
  Rule("read \\??\\PHYSICALDRIVE1 offset=0x100000-0x100200 status=STATUS_CRC_ERROR");
  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\C:\\WINDOWS\\win.ini", GENERIC_READ, kShareAll, FILE_OPEN, kSyncOptions, h),
            STATUS_SUCCESS);
  std::string text;
  // A short read still succeeds; it just returns 4 of the 100 bytes asked for.
  ASSERT_EQ(ReadSome(h, 100, text), STATUS_SUCCESS);
  EXPECT_EQ(text, "; fo");
  NtClose(h);
  EXPECT_EQ(OpenFile(u"\\??\\C:\\pagefile.sys", GENERIC_READ, kShareAll, FILE_OPEN_IF, kSyncOptions, h),
            STATUS_ACCESS_DENIED);

  ASSERT_EQ(OpenDevice(u"\\??\\PHYSICALDRIVE1", h), STATUS_SUCCESS);
  LARGE_INTEGER at;
  // The end of a range is exclusive. A 512-byte read from here stops at 0x100000 and misses it,
  // 1024 bytes reach into it, and a read at 0x100200 is already past it.
  at.QuadPart = 0x100000 - 512;
  EXPECT_EQ(ReadSome(h, 512, text, &at), STATUS_SUCCESS);
  EXPECT_EQ(ReadSome(h, 1024, text, &at), STATUS_CRC_ERROR);
  at.QuadPart = 0x100200;
  EXPECT_EQ(ReadSome(h, 512, text, &at), STATUS_SUCCESS);
  NtClose(h);
}

TEST_F(FaultTest, AWriteBeyondTheVolumesFreeSpaceIsDiskFull) {
  const ntsim::VolumeDesc* e = ntsim::AttachedMachine()->FindVolume('E');
  IO_STATUS_BLOCK iosb{};
  HANDLE volume = nullptr;
  ASSERT_EQ(OpenDevice(u"\\??\\E:", volume), STATUS_SUCCESS);
  FILE_FS_SIZE_INFORMATION size{};
  ASSERT_EQ(NtQueryVolumeInformationFile(volume, &iosb, &size, sizeof size, FileFsSizeInformation), STATUS_SUCCESS);
  NtClose(volume);
  const uint64_t cluster = uint64_t(e->bytesPerSector) * e->sectorsPerCluster;
  const uint64_t freeBytes = uint64_t(size.AvailableAllocationUnits.QuadPart) * cluster;

  HANDLE h = nullptr;
  ASSERT_EQ(OpenFile(u"\\??\\E:\\big.bin", GENERIC_WRITE, 0, FILE_CREATE, kSyncOptions, h), STATUS_SUCCESS);
  FILE_END_OF_FILE_INFORMATION eof{};
  eof.EndOfFile.QuadPart = static_cast<LONGLONG>(freeBytes + 1);
  EXPECT_EQ(NtSetInformationFile(h, &iosb, &eof, sizeof eof, FileEndOfFileInformation), STATUS_DISK_FULL);
  // Leaves exactly one cluster free, so a write of cluster + 1 bytes at the end fails, and one of
  // cluster bytes still fits afterwards because the failed write used no space.
  eof.EndOfFile.QuadPart = static_cast<LONGLONG>(freeBytes - cluster);
  ASSERT_EQ(NtSetInformationFile(h, &iosb, &eof, sizeof eof, FileEndOfFileInformation), STATUS_SUCCESS);
  std::string two(cluster + 1, 'x');
  LARGE_INTEGER end;
  end.QuadPart = eof.EndOfFile.QuadPart;
  EXPECT_EQ(WriteAll(h, two, &end), STATUS_DISK_FULL);
  EXPECT_EQ(WriteAll(h, two.substr(0, cluster), &end), STATUS_SUCCESS);
  NtClose(h);
}

}  // namespace
