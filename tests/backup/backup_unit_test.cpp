// Backup mode's routines in-process on an attached default machine: the survey, the stored
// drive record, the drive list text, the volume lock and the archive-stream callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "native/app/archive_stream.h"
#include "native/app/backup_sources.h"
#include "native/app/disc_internal.h"
#include "native/app/disc_recording.h"
#include "native/app/drive_survey.h"
#include "native/app/lock_volumes.h"
#include "native/app/program_state.h"
#include "native/app/volume_files.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/ntsim.h"
#include "tests/support/attached_machine.h"

namespace {

// The routines under test communicate through globals that outlive a single test in the process,
// so SetUp puts the shared ones back to a known start after the machine is attached. ImageJob is
// not among them: tests that need a certain job kind set it themselves.
class BackupRoutines : public zeltest::AttachedMachineTest {
 protected:
  void SetUp() override {
    AttachedMachineTest::SetUp();
    // -1 stands for no volume; 0 would mean A:, since the indexes count from that letter.
    TargetIndex = -1;
    RestoreSourceIndex = -1;
    ArchiveFinished = 0;
    ArchiveFailed = 0;
    DriveListLength = 0;
    DriveListText[0] = 0;
  }
};

TEST_F(BackupRoutines, TheSurveyFindsEveryVolumeAndDrive) {
  DriveSurvey();
  for (int32_t i = 0; i < kVolumeCount; ++i) {
    const char letter = static_cast<char>('A' + i);
    SCOPED_TRACE(letter);
    // Volumes are indexed from A: = 0, so C: is entry 2. The letters without a device must still
    // report kNoDevice instead of keeping an unset value.
    ULONG expected = letter == 'C' || letter == 'D' || letter == 'E' ? kDeviceDisk : letter == 'F' ? kDeviceCdRom : kNoDevice;
    EXPECT_EQ(CurrentVolumes[i].DeviceType, expected);
  }
  EXPECT_EQ(std::u16string(CurrentVolumes[2].Label), u"SYSTEM");
  for (int32_t n = 0; n < kDriveCount; ++n) EXPECT_EQ(CurrentDrives[n] != nullptr, n < 2) << n;
}

// The record stored as "DriveInfo": header, geometry, layout and the entries of disk 0.
TEST_F(BackupRoutines, TheDriveRecordHoldsGeometryAndLayout) {
  DriveSurvey();
  const EnvDriveInfo* info = CurrentDrives[0];
  ASSERT_NE(info, nullptr);
  // The record is a 40-byte header plus 32 bytes per entry: with 4 entries, 40 + 128 = 168.
  EXPECT_EQ(info->RecordSize, 40u + 32u * info->PartitionCount);
  EXPECT_EQ(info->PartitionCount, 4u);
  EXPECT_EQ(info->Reserved, 0u);
  // Only whole cylinders count: 255 x 63 x 512 is 8,225,280 bytes, which fits 8 times into the 64
  // MiB disk with a remainder.
  EXPECT_EQ(info->Cylinders, 8);
  EXPECT_EQ(info->TracksPerCylinder, 255u);
  EXPECT_EQ(info->SectorsPerTrack, 63u);
  EXPECT_EQ(info->BytesPerSector, 512u);
  EXPECT_EQ(info->Signature, 0x5A454C00u);
  const EnvDrivePartition* entries = info->PartitionEntry;
  EXPECT_EQ(entries[0].StartingOffset, 2048 * 512);
  EXPECT_EQ(entries[0].PartitionLength, 32 << 20);
  EXPECT_EQ(entries[0].PartitionNumber, 1u);
  EXPECT_EQ(entries[0].PartitionType, 0x07);
  EXPECT_EQ(entries[0].BootIndicator, 1);
  EXPECT_EQ(entries[1].PartitionType, 0x0C);
  EXPECT_EQ(entries[2].PartitionType, 0);
  EXPECT_EQ(CurrentDrives[1]->Signature, 0x5A454C01u);
}

TEST_F(BackupRoutines, QueryDriveInfoKeepsWithinItsRecord) {
  HANDLE disk = INVALID_HANDLE_VALUE;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\PHYSICALDRIVE0", &disk), STATUS_SUCCESS);
  struct {
    ULONG size;
    bool succeeds;
  } cases[] = {{kDriveInfoBlockSize, true}, {40 + 4 * 32, true}, {40 + 3 * 32, false}, {39, false}};
  // The full record needs 168 bytes. The cases are a roomy block, an exact fit, one entry too few
  // (136), and one byte less than the header.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The 16 extra bytes leave a guard area to check even when the whole block size is offered.
    UCHAR block[kDriveInfoBlockSize + 16];
    std::memset(block, 0xAB, sizeof block);
    ULONG size = c.size;
    NTSTATUS status = QueryDriveInfo(disk, reinterpret_cast<EnvDriveInfo*>(block), &size);
    EXPECT_EQ(StatusSucceeded(status), c.succeeds) << std::hex << status;
    if (c.succeeds) {
      // On success the size comes back as the bytes used, not the bytes offered.
      EXPECT_EQ(size, 168u);
    }
    // Nothing is written past the size the caller gave.
    for (ULONG i = c.size; i < sizeof block; ++i) ASSERT_EQ(block[i], 0xAB) << i;
  }
  EnvDeviceClose(disk);
}

// Each letter takes two characters, plus a comma between neighbours: 26 letters give 52 + 25 = 77.
// A 27th letter must be dropped whole, leaving neither a trailing comma nor half an entry.
TEST_F(BackupRoutines, TheDriveListTextStopsAt77Characters) {
  struct {
    const char16_t* letters;
    const char* text;
  } cases[] = {{u"CDE", "C:,D:,E:"}, {u"c", "c:"}, {u"", ""},
               {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "A:,B:,C:,D:,E:,F:,G:,H:,I:,J:,K:,L:,M:,N:,O:,P:,Q:,R:,S:,T:,U:,V:,W:,X:,Y:,Z:"},
               {u"ABCDEFGHIJKLMNOPQRSTUVWXYZA", "A:,B:,C:,D:,E:,F:,G:,H:,I:,J:,K:,L:,M:,N:,O:,P:,Q:,R:,S:,T:,U:,V:,W:,X:,Y:,Z:"}};
  for (const auto& c : cases) {
    DriveListLength = 0;
    DriveListText[0] = 0;
    for (const char16_t* p = c.letters; *p != 0; ++p) AppendDriveListLetter(*p);
    EXPECT_EQ(std::string(DriveListText, DriveListLength), c.text);
    EXPECT_LE(DriveListLength, 77u);
  }
}

TEST_F(BackupRoutines, LockingSparesTheTargetTheRestoreSourceAndNonDisks) {
  DriveSurvey();
  // Indexes 2, 3 and 4 are C:, D: and E:. F: is absent from each expected list because it is a
  // CD-ROM, even when nothing is spared.
  struct {
    int32_t target;
    int32_t restoreSource;
    const char* locked;
  } cases[] = {{4, -1, "CD"}, {-1, 3, "CE"}, {2, 4, "D"}, {-1, -1, "CDE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked);
    TargetIndex = c.target;
    RestoreSourceIndex = c.restoreSource;
    // The event log keeps growing across the cases, so only entries added after this count belong
    // to the current one.
    size_t before = ntsim::EventsOfKind("fsctl").size();
    LockAndDismountVolumes();
    std::vector<std::string> events = ntsim::EventsOfKind("fsctl");
    std::string locked;
    for (size_t i = before; i < events.size(); ++i) {
      if (events[i].find("0x90018") != std::string::npos) locked += events[i][10];
      if (events[i].find("0x90020") != std::string::npos) {
        // The first 11 characters end with the letter: a dismount must directly follow another
        // control call on the same volume.
        EXPECT_EQ(events[i - 1].substr(0, 11), events[i].substr(0, 11));
      }
    }
    EXPECT_EQ(locked, c.locked);
  }
}

TEST_F(BackupRoutines, VolumeFilesAreNamedByJobKindAndNumber) {
  struct {
    uint8_t imageJob;
    ULONG number;
    const char16_t* name;
  } cases[] = {{1, 1, u"BackupData.001.xbk"}, {1, 2, u"BackupData.002.xbn"}, {1, 123, u"BackupData.123.xbn"},
               {0, 1, u"BackupData.001.fbk"}, {0, 3, u"BackupData.003.fbn"}, {1, 1000, u"BackupData.1000.xbn"}};
  for (const auto& c : cases) {
    ImageJob = c.imageJob;
    WCHAR name[kVolumeNameChars];
    FormVolumeFileName(name, c.number);
    EXPECT_EQ(std::u16string(name), c.name);
  }
  ImageJob = 0;
}

TEST_F(BackupRoutines, AnOpeningCallDoesNotReadTheEngine) {
  // No engine at all: an opening call that is no volume switch touches nothing.
  EXPECT_TRUE(ArchiveStreamRead(nullptr, nullptr, 0, 65536));
  EXPECT_TRUE(ArchiveStreamRead(nullptr, nullptr, 0xFFFFFFFFull, 65536));
  EXPECT_EQ(ArchiveFinished, 0);
}

TEST_F(BackupRoutines, AnEngineFailureFinishesTheArchiveAsFailed) {
  UCHAR buffer[kArchivePieceSize];
  // A missing handle is the engine's own error, not a full volume.
  EXPECT_FALSE(ArchiveStreamRead(nullptr, buffer, 0, kArchivePieceSize));
  EXPECT_EQ(ArchiveFinished, 1);
  EXPECT_EQ(ArchiveFailed, 1);
}

TEST_F(BackupRoutines, APartitionArchiveIsPulledToItsEnd) {
  DriveSurvey();
  ImageJob = 1;
  PTQFS_HANDLE engine = TQFSCreate();
  ASSERT_NE(engine, nullptr);
  UNICODE_STRING name;
  EnvStringInitW(&name, u"D:", FALSE);
  ASSERT_EQ(TQFSAddObject(engine, &name), 0u);
  // With the limit at its maximum the archive fits one volume, so the first false return has to be
  // the end, which the flags below confirm.
  TQFSSetMaxFileSize(engine, kMaxVolumeFileSize, 0);
  static UCHAR buffer[kArchivePieceSize];
  uint64_t pieces = 0;
  std::memset(buffer, 0xCC, sizeof buffer);
  while (ArchiveStreamRead(engine, buffer, 0, kArchivePieceSize)) ++pieces;
  EXPECT_GT(pieces, 0u);
  EXPECT_EQ(ArchiveFinished, 1);
  EXPECT_EQ(ArchiveFailed, 0);
  TQFSClose(engine);
  ImageJob = 0;
}

// Volumes of two pieces: a full volume stops the pulls without finishing the archive, the next
// volume goes on, and the short last piece is padded with zeros.
TEST_F(BackupRoutines, AFullVolumeIsNoEndAndTheLastPieceIsPadded) {
  DriveSurvey();
  ImageJob = 1;
  PTQFS_HANDLE engine = TQFSCreate();
  ASSERT_NE(engine, nullptr);
  UNICODE_STRING name;
  EnvStringInitW(&name, u"D:", FALSE);
  ASSERT_EQ(TQFSAddObject(engine, &name), 0u);
  constexpr ULONG kVolume = 2 * kArchivePieceSize;
  TQFSSetMaxFileSize(engine, kVolume, 0);
  static UCHAR buffer[kArchivePieceSize];
  static UCHAR lastPiece[kArchivePieceSize];
  std::vector<uint64_t> piecesPerVolume(1, 0);
  for (;;) {
    // Refilled before each pull, so a zero found in a piece was written by that call and not left
    // from an earlier one.
    std::memset(buffer, 0xCC, sizeof buffer);
    if (ArchiveStreamRead(engine, buffer, 0, kArchivePieceSize)) {
      ++piecesPerVolume.back();
      std::memcpy(lastPiece, buffer, sizeof buffer);
      continue;
    }
    // False means either a full volume or the end of the archive; only ArchiveFinished tells them
    // apart, so it is tested before switching volumes.
    if (ArchiveFinished) break;
    ASSERT_LT(piecesPerVolume.size(), 1000u) << "the archive never ends";
    TQFSNextVolume(engine, FALSE);
    TQFSSetMaxFileSize(engine, kVolume, 0);
    piecesPerVolume.push_back(0);
  }
  EXPECT_EQ(ArchiveFailed, 0);
  ASSERT_GE(piecesPerVolume.size(), 2u);
  // Every volume but the last must be filled exactly; the last may hold one piece or two.
  for (size_t v = 0; v + 1 < piecesPerVolume.size(); ++v) EXPECT_EQ(piecesPerVolume[v], 2u) << "volume " << v;
  EXPECT_GE(piecesPerVolume.back(), 1u);
  EXPECT_LE(piecesPerVolume.back(), 2u);
  // The archive's end falls inside its last piece: the rest of the piece is zeros, not the
  // buffer's old bytes.
  EXPECT_EQ(lastPiece[kArchivePieceSize - 1], 0);
  TQFSClose(engine);
  ImageJob = 0;
}

// The disc's text files fill their one sector whatever offset is asked; text past byte 2047 is cut.
TEST_F(BackupRoutines, DiscTextFilesFillTheirSector) {
  ImageJob = 1;
  WholeDisks = 0;
  std::memcpy(DriveListText, "C:,D:", 6);
  DriveListLength = 5;
  // 19 characters of time, CR, LF and the terminator make the 22 bytes copied.
  std::memcpy(StartTimeText, "2024.01.15 09:30:00\r\n", 22);
  std::string name(3000, 'n');
  BackupNameText = name.data();
  std::vector<uint8_t> sector(2048, 0xEE);
  ASSERT_TRUE(ReadmeTextRead(nullptr, sector.data(), 4096, 2048));
  const std::string head = "ZELMORAN System Backup\r\nPartition backup\r\nC:,D:\r\n2024.01.15 09:30:00\r\n";
  EXPECT_EQ(std::string(sector.begin(), sector.begin() + head.size()), head);
  // The four head lines take 70 bytes, so 1978 of the name's 3000 characters fit.
  EXPECT_EQ(std::string(sector.begin() + head.size(), sector.end()), std::string(2048 - head.size(), 'n'));
  BackupNameText = nullptr;
  ASSERT_TRUE(ReadmeTextRead(nullptr, sector.data(), 0, 2048));
  // Without a name the rest is filled with spaces; this byte held an 'n' after the previous call.
  EXPECT_EQ(sector[2047], ' ');
  EXPECT_TRUE(ReadmeTextRead(nullptr, nullptr, ~0ull, 2048));
  ASSERT_TRUE(RescueMarkRead(nullptr, sector.data(), 0, 2048));
  const std::string mark = "ZELMORAN System Backup\r\n2024.01.15 09:30:00\r\n";
  EXPECT_EQ(std::string(sector.begin(), sector.begin() + mark.size()), mark);
  // The rescue mark is padded with zeros, not spaces: 45 bytes of text leave 2003 of them.
  EXPECT_EQ(std::count(sector.begin() + mark.size(), sector.end(), 0), static_cast<long>(2048 - mark.size()));
}

}  // namespace
