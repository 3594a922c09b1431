// The drive-mapping dialog of a scheduled partition restore, as a table of key scripts: what the
// dialog shows, which targets it refuses and why. No case commits, so nothing is restored.
#include <gtest/gtest.h>

#include "tests/restore/restore_scripts.h"

namespace restoretest {
namespace {

using backuptest::Job;
using backuptest::ScratchMachine;
using backuptest::CountEvents;

// C: and D: of the same length; the backup volume E:; G: smaller than C:; F: a CD-ROM drive.
const char kDialogMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=80MiB\n"
    "partition 0 start=2048 size=32MiB type=0x07 primary active\n"
    "partition 0 size=32MiB type=0x07 primary\n"
    "disk 1 size=96MiB\n"
    "partition 1 start=2048 size=56MiB type=0x07 primary\n"
    "partition 1 size=16MiB type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=0 partition=2 label=SPARE fs=NTFS\n"
    "volume E: disk=1 partition=1 label=BACKUP fs=NTFS\n"
    "volume F: cdrom\n"
    "volume G: disk=1 partition=2 label=SMALL fs=FAT32\n";

// The expected screen texts are matched as written, spaces and line breaks included. Sizes are in
// MiB with one decimal, so the 32MiB volumes show as 32.0M.
const std::string kRowCToC = "\nC: (SYSTEM, 32.0M) -> C: (SYSTEM, 32.0M)\n";
const std::string kRowCToD = "\nC: (SYSTEM, 32.0M) -> D: (SPARE, 32.0M)\n";
const std::string kLettersChanged = "\nWARNING: Drive letters may be changed.\n";
// The prompt has three forms. This one offers 'O' and belongs to a job that came with mapping
// pairs; a job without pairs has no original mapping to return to and shows the next form; a slot
// without a target brings up the third.
const std::string kPromptWithPairs =
    "'C' - change mapping, 'M' - view mapping, 'S' - Show all drives\n'O' - revert to original mapping\n"
    "'Esc' - abort restore, 'Enter' - continue\n";
const std::string kPromptWithoutPairs =
    "'C' - change mapping, 'M' - view mapping, 'S' - Show all drives\n'Esc' - abort restore, 'Enter' - continue\n";
const std::string kPromptUnmapped =
    "Some partitions stored in backup file are not mapped to existing partitions\n"
    "'C' - change mapping, 'M' - view mapping, 'S' - Show all drives\n''A' - auto-rebuild mapping, 'O' - revert to "
    "original mapping\nEsc' - abort restore, 'Enter' - continue\n";
const std::string kHoldsTheBackup = "\nCan't restore to the volume that holds the backup\n";
const std::string kEditor = "Edit mapping\nTab - next mapping, Enter - commit changes, Esc - undo all changes\n";
const std::string kAborted = "Restore failed\n\n\nPress any key to reboot system\n";

// One row of the table: what is backed up, which mapping the restore job asks for, the keys typed
// and the screen texts expected.
struct DialogCase {
  const char* name;
  std::vector<std::u16string> sources;
  // Source and target of each mapping in the job. Left empty, the dialog starts from its automatic
  // mapping, which puts C: back onto C:.
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  // Every script ends with Esc Enter: Esc aborts the restore and Enter answers the reboot prompt.
  std::string keys;
  std::vector<std::string> shown;  // in this order
};

// Each refused target fails for one reason only: E: is large enough at 56 MiB but holds the
// backup, G: has 16 MiB for the 32 of C:, and F: is no hard disk. In the editor scripts the first
// c opens the editor, the next letter picks the source slot and the one after it the target. So "c
// c e Enter" tries C: to E:, and as a refusal leaves the editor open, "c g Enter" tries G: next.
const DialogCase kCases[] = {
    {"AutomaticMappingKeepsThePartitionInPlace", {u"C:\\"}, {}, "Esc Enter",
     {"Partition restore\n", kRowCToC, kPromptWithoutPairs, kAborted}},
    {"ScriptPairIsShownWithTheWarning", {u"C:\\"}, {{u"C:", u"D:"}}, "Esc Enter",
     {kRowCToD, kLettersChanged, kPromptWithPairs, kAborted}},
    {"CommitRefusesTheBackupVolume", {u"C:\\"}, {{u"C:", u"E:"}}, "Enter Esc Enter",
     {"\nC: (SYSTEM, 32.0M) -> E: (BACKUP, 56.0M)\n", kPromptWithPairs, kHoldsTheBackup, kPromptWithPairs, kAborted}},
    {"CommitRefusesASmallerVolume", {u"C:\\"}, {{u"C:", u"G:"}}, "Enter Esc Enter",
     {"-> G: (SMALL, 16.0M)\n", "\nCan't restore to smaller volume\n", kPromptWithPairs, kAborted}},
    {"CommitRefusesACdRomDrive", {u"C:\\"}, {{u"C:", u"F:"}}, "Enter Esc Enter",
     {"\nCan restore to harddisk only\n", kPromptWithPairs, kAborted}},
    {"PairWithoutALetterLeavesTheSlotUnmapped", {u"C:\\"}, {{u"C:", u"\\??\\D:"}}, "Enter o a Esc Enter",
     {"\nC: (SYSTEM, 32.0M) -> ?:\n", kPromptUnmapped, "\nC: (SYSTEM, 32.0M) -> ?:\n", kPromptUnmapped, kRowCToC,
      kPromptWithPairs, kAborted}},
    {"AutoAndOriginalMapping", {u"C:\\"}, {{u"C:", u"D:"}}, "a o Esc Enter",
     {kRowCToD, kRowCToC, kRowCToD, kLettersChanged, kAborted}},
    {"ViewAndShowAllDrives", {u"C:\\"}, {{u"C:", u"D:"}}, "m s x Esc Enter",
     {kRowCToD, kRowCToD, "\nDrive          FS         Label                Size\n",
      "C: - HDD       NTFS       SYSTEM               32.0M\n", "E: - HDD       NTFS       BACKUP               56.0M\n",
      "F: - CD                   <none>               0.0M\n", "G: - HDD       FAT32      SMALL                16.0M\n",
      kPromptWithPairs, kAborted}},
    {"EditorRefusesEachBadTarget", {u"C:\\"}, {{u"C:", u"D:"}}, "c c e Enter c g Enter c f Enter Esc Esc Enter",
     {kEditor, "Map: [?:] ->  ?: \r", "Map:  C:  -> [?:]\r", "Map: [C:] ->  E: \r", kHoldsTheBackup,
      "\nCan't restore to smaller volume\n", "\nCan restore to harddisk only\n", kRowCToD, kAborted}},
    {"EditorSkipsAbsentSlotsAndTargets", {u"C:\\"}, {{u"C:", u"D:"}}, "c d c z Enter Esc Enter",
     {"Map: [?:] ->  ?: \r", "Map: [?:] ->  ?: \r", "Map:  C:  -> [?:]\r", "Map:  C:  -> [?:]\r",
      "\r                      \n\n", kRowCToD, kAborted}},
    {"EditorTakesAGoodTarget", {u"C:\\"}, {{u"C:", u"D:"}}, "c c c Enter Esc Enter",
     {kEditor, "Map: [C:] ->  C: \r", kRowCToC, kAborted}},
    {"EditorRefusesAnotherSlotsTarget", {u"C:\\", u"D:\\"}, {{u"C:", u"C:"}, {u"D:", u"D:"}},
     "c d c Enter Esc Esc Enter",
     {"\nExisting volume C: is already target for restore from C:\n", kAborted}},
};

class Dialog : public ::testing::TestWithParam<DialogCase> {};

// Two starts of one machine: the first makes a real backup of the row's sources for the restore to
// read, the second runs the dialog with the row's keys.
TEST_P(Dialog, ShowsAndRefusesAsExpected) {
  const DialogCase& c = GetParam();
  ScratchMachine m(kDialogMachine);
  Job backup;
  backup.logicalDrives = c.sources;
  m.Schedule(backup);
  ASSERT_EQ(m.Boot("Enter Enter").exitStatus, 0);
  // The screen text keeps growing from one start to the next, so its length is noted here and the
  // backup's part is cut off below. Otherwise texts of the first start could satisfy the checks.
  const size_t screenBefore = m.Screen().size();
  Job job = PartitionRestore();
  job.mappings = c.pairs;
  m.Schedule(job, "");
  EXPECT_EQ(m.Boot(c.keys).exitStatus, 10);
  const std::string screen = m.Screen().substr(screenBefore);
  ExpectInOrder(screen, c.shown);
  // This line appears once a restore goes ahead, so its absence shows that no row got past the
  // dialog.
  EXPECT_EQ(screen.find("Preparing to restore"), std::string::npos);
  // Counts over both starts, as the events are not cut the way the screen is.
  EXPECT_EQ(CountEvents(m.Events(), {"fsctl \\??\\E: 0x90020"}), 0);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Table, Dialog, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace restoretest
