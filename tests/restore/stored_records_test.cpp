// The records a restore reads from an archive, in-process: a stored volume record whose label
// and file-system name fill their fields without a terminator is printed and compared as if it
// ended at the field's last character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "native/app/drive_survey.h"
#include "native/app/program_state.h"
#include "native/app/restore_dialog.h"
#include "native/app/restore_records.h"
#include "native/archive/tqfs_api.h"
#include "tests/archive/pull_archive.h"

namespace {

using zeltest::Counted;

// C: and D: have the same length; D:'s label is the 63 characters that fit a record's field.
const std::string kLabel63(63, 'L');
const bool kMachine = zeltest::AttachOneMachine(
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=8MiB fill=no\n"
    "partition 0 start=2048 size=2048 type=0x07 primary active\n"
    "partition 0 size=2048 type=0x07 primary\n"
    "disk 1 size=8MiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=0 partition=2 label=" + kLabel63 + " fs=NTFS\n"
    "volume E: disk=1 partition=1 label=BACKUP fs=NTFS\n");

// A backup of C: whose stored record has no terminator in its label (64 'L') and file-system
// name (64 'N'), followed by a serial whose halves are no zero characters either.
void WriteUnterminatedArchive() {
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  UNICODE_STRING name = Counted(u"C:");
  ASSERT_EQ(TQFSAddObject(h, &name), 0u);
  EnvVolumeInfo info;
  ASSERT_EQ(EnvVolumeGetInfo(u"\\??\\C:\\", nullptr, &info), 0);
  for (WCHAR& c : info.Label) c = u'L';
  for (WCHAR& c : info.FileSystemName) c = u'N';
  info.SerialNumber = 0x00520051;
  UNICODE_STRING property = Counted(u"VolumeInfo");
  ASSERT_EQ(TQFSSetBinaryProperty(h, &property, &info, sizeof info, FALSE), 0u);
  const archive_test::PullResult pulled = archive_test::PullArchive(h, "Unterminated", 0);
  TQFSClose(h);
  ASSERT_EQ(pulled.status, 0u);
}

TEST(StoredRecords, AnUnterminatedLabelEndsAtItsField) {
  WriteUnterminatedArchive();
  const ntsim::NativeResult child = ntsim::RunNativeProcess([] {
    std::string error;
    ntsim::SetKeys("Esc", error);
    EnvConsConnectKeyboard();
    DriveSurvey();
    RestoreSourceIndex = 4;
    UNICODE_STRING path = Counted(u"E:\\Unterminated.001.xbk");
    PTQFS_HANDLE h = TQFSOpen(&path);
    if (h == nullptr) {
      EnvPrintf("[not opened]\n");
      return;
    }
    const NTSTATUS status = RestoreMappingDialog(h);
    EnvPrintf("[dialog 0x%x label %S fs %S]\n", status, StoredVolumes[2].Label, StoredVolumes[2].FileSystemName);
    TQFSClose(h);
  });
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  // The slot's record shows its 63 characters and, compared equal to D:'s label, maps C: to D:
  // rather than to C: itself.
  EXPECT_NE(child.out.find("\nC: (" + kLabel63 + ", 1.0M) -> D: (" + kLabel63 + ", 1.0M)\n"), std::string::npos)
      << child.out;
  EXPECT_NE(child.out.find("[dialog 0xc0000001 label " + kLabel63 + " fs " + std::string(63, 'N') + "]\n"),
            std::string::npos)
      << child.out;
}

}  // namespace
