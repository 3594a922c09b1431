// The media check, the image's limits, the verification answers and the faults of a disc, as
// a table: one run per row, what its screen shows in order, and its outcome.
#include <gtest/gtest.h>

#include <ostream>
#include <optional>

#include "platform/ntsim/machine/machine.h"
#include "tests/disc/disc_test_util.h"

namespace {

using jobscript::Job;
using zeltest::ScratchMachine;

// No sectors setting, so the disc has the full capacity of its kind. Rows that test a limit on
// size write their own disc line instead.
const std::string kBlank = "disc F: kind=DVD-R\n";
// The closing prompt of a recording run. It is glued to the error text in many rows, so that
// nothing else may be printed between the error and this prompt.
const std::string kEnding = "Please, remove disk from the recorder\nPress any key to continue loading system\n";
// Differs from kEnding in its last line, because after a rescue disc the backup may still go on.
// Keeping the two apart lets a row prove which of the two prompts was shown.
const std::string kRescueClosing = "Please, remove disk from the recorder\nPress any key to continue or Esc to exit\n";
// Only the tail of the verification question. Rows append the text expected straight after it,
// which pins what the answer led to.
const std::string kVerifyAsk = "any other key - continue with verification on this disk.\n\n";
const std::string kVerified = "Verification completed successfully\n";

// Rows are filled by position, so a row that needs a late field has to spell out the ones before
// it. SmallestDisc, for example, passes {}, "--qb", false, {}, {}, false just to reach files. A
// new field belongs at the end with a default, or the existing rows shift.
struct Row {
  const char* name;
  std::string discs;
  std::string keys;
  std::vector<std::string> shown;              // in this order on the screen
  std::string outcome;                         // the completion text; empty: nothing completed
  std::vector<std::string> absent = {};        // never on the screen
  // Rows that expect the erase question pass an empty string here, because with --qb a written
  // rewritable disc is erased without asking. A written DVD-R still prompts under --qb, since it
  // cannot be erased.
  std::string options = "--qb";
  bool rescue = false;                         // a hard-disk backup with a rescue disc on F:
  // Fault rules in the machine's own syntax. Offsets are bytes: offset=0x20000 is sector 64, as
  // 131072 / 2048 = 64.
  std::vector<std::string> faults = {};
  // Unset leaves the machine's own file alone, while an empty string replaces it with a file of
  // zero bytes. EmptyBootCd depends on that difference.
  std::optional<std::string> bootcd = {};      // the install folder's bootcd.txt
  bool noInstallFolder = false;
  // In directory order. Left empty, the disc's files are not checked at all.
  std::vector<std::pair<std::string, uint32_t>> files = {};  // volume files on the disc, sectors
  std::u16string rescueRecorder = u"F:\\";
};

// GoogleTest finds this overload by argument type and prints the row's name in failures instead of
// a dump of the struct's bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// 65536 bytes: the one line, then line ends that make only empty lines.
std::string FullBootCd(size_t size) {
  // The first line is 19 bytes, so a size of 65536 adds 65517 line ends. The size must be at least
  // 19, because the subtraction is unsigned and would wrap.
  std::string text = "RESCUE\\rescue.txt\r\n";
  return text + std::string(size - text.size(), '\n');
}

// The rows come in pairs or groups around a rule, so that both sides of a limit are held: 0xFFFF
// sectors are too small and 0x10000 are enough, a bootcd.txt of 65536 bytes is read and one of
// 65537 is refused. The volume files get the disc less 0x1800 sectors: 0x10000 - 0x1800 = 59392 in
// SmallestDisc. In FiveVolumeFiles 4 * 0x80000 + 100 sectors remain, which gives four files of
// 0x80000 sectors, 1 GiB each, and a fifth of 100.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"NoMediaEsc", "", "Enter Esc Enter",
       {"No media in device. Press Esc to abort or any other key to retry\n", kEnding}, ""},
      {"NoMediaThenADisc", kBlank, "Disc:F:none Enter Disc:F:1 x Esc Enter",
       {"No media in device. Press Esc to abort or any other key to retry\nMedia type DVD-R\n",
        "Recording partition image(s) to disk 1\n"},
       "Backup completed\n"},
      {"NotWritable", "disc F: kind=DVD-ROM state=closed\n", "Enter Esc Enter",
       {"Media type DVD-ROM\nThe media is not writable.\nEsc - abort backup, any other key - change media\n", kEnding},
       ""},
      {"NotEmptyChanged", "disc F: kind=DVD-R state=written\n" + kBlank, "Enter x Disc:F Enter Esc Enter",
       {"Media type DVD-R\nThe media is not writable or not empty.\nEsc - abort backup, any other key - change media\n"
        "Change disk and press any key when ready\nMedia type DVD-R\nRecording partition image(s) to disk 1\n"},
       "Backup completed\n"},
      {"NotEmptyErased", "disc F: kind=DVD-RW state=written\n", "Enter e Esc Enter",
       {"Media type DVD-RW\nThe media is not writable or not empty.\nEsc - abort backup\n"
        "E - erase media, any other key - change media\nErasing media, please wait...\n"
        "Recording partition image(s) to disk 1\n"},
       "Backup completed\n", {}, ""},
      {"EscAtTheErasePrompt", "disc F: kind=DVD-RW state=written\n", "Enter Esc Enter",
       {"E - erase media, any other key - change media\n" + kEnding}, "", {"Erasing"}, ""},
      {"QbErasesTheFirstDiscWithoutAsking", "disc F: kind=DVD-RW state=written\n", "Enter Esc Enter",
       {"Media type DVD-RW\nErasing media, please wait...\nRecording partition image(s) to disk 1\n"},
       "Backup completed\n", {"not empty"}},
      {"TooSmall", "disc F: kind=DVD-R sectors=0xFFFF\n", "Enter Esc Enter",
       {"Media type DVD-R\nMedia too small.\nEsc - abort backup, any other key - change media\n", kEnding}, ""},
      {"SmallestDisc", "disc F: kind=DVD-R sectors=0x10000\n", "Enter Esc Enter",
       {"Recording partition image(s) to disk 1\n"}, "Backup completed\n", {}, "--qb", false, {}, {}, false,
       {{"BackupData.001.xbk", 0x10000 - 0x1800}}},
      {"FiveVolumeFiles", "disc F: kind=\"DVD+R DL\" sectors=" + std::to_string(0x1800 + 4 * 0x80000 + 100) + "\n",
       "Enter Esc Enter", {"Media type DVD+R DL\n"}, "Backup completed\n", {}, "--qb", false, {}, {}, false,
       {{"BackupData.001.xbk", 0x80000}, {"BackupData.002.xbn", 0x80000}, {"BackupData.003.xbn", 0x80000},
        {"BackupData.004.xbn", 0x80000}, {"BackupData.005.xbn", 100}}},
      {"BootCdOf65536Bytes", kBlank, "Enter Esc Enter", {"Recording"}, "Backup completed\n", {"Bad config"}, "--qb",
       false, {}, FullBootCd(65536)},
      {"BootCdOf65537Bytes", kBlank, "Enter Enter", {"Bad config file: C:\\ZELMORAN\\bootcd.txt\n" + kEnding}, "",
       {"Recording"}, "--qb", false, {}, FullBootCd(65537)},
      {"EmptyBootCd", kBlank, "Enter Enter", {"Bad config file: C:\\ZELMORAN\\bootcd.txt\n" + kEnding}, "",
       {"Recording"}, "--qb", false, {}, std::string()},
      {"BadBootCdLinesAreWarnedAndLeftOut", kBlank, "Enter Esc Enter",
       {"WARNING: bad line in bootcd.txt: ..\\secret.txt\n", "WARNING: bad line in bootcd.txt: C:\\boot.ini\n",
        "WARNING: bad line in bootcd.txt: \\WINDOWS\\win.ini\n", "WARNING: cannot add missing.txt to the disc\n",
        "Recording"},
       "Backup completed\n", {}, "--qb", false, {}, "..\\secret.txt\r\nC:\\boot.ini\n\\WINDOWS\\win.ini\rmissing.txt\r\n"},
      {"NoInstallFolder", kBlank, "Enter Esc Enter", {"Recording"}, "Backup completed\n", {"WARNING", "Bad config"},
       "--qb", false, {}, {}, true},
      {"VerifyEscSkips", kBlank, "Enter Esc Enter", {kVerifyAsk + "Backup completed\n"}, "Backup completed\n",
       {"Starting verification", "Please wait until", kVerified}},
      {"VerifyNSkips", kBlank, "Enter n Enter", {kVerifyAsk + "Backup completed\n"}, "Backup completed\n",
       {"Starting verification"}},
      {"VerifyAReads", kBlank, "Enter A Enter",
       {kVerifyAsk + "Starting verification, please wait....\n\n"
        "Please wait until disk is ejected and loaded back for verification...\n\n", kVerified + "Backup completed\n"},
       "Backup completed\n"},
      {"VerifyAnyOtherKeyReads", kBlank, "Enter x Enter", {"Starting verification", kVerified}, "Backup completed\n"},
      {"ReadBackError", kBlank, "Enter Enter Enter", {"Verification progress: ", "\nError: disk read error.\n" + kEnding},
       "", {kVerified}, "--qb", false, {"read \\Recorder\\F: offset=0x20000-0x20001 status=STATUS_IO_DEVICE_ERROR"}},
      {"ShortReadBack", kBlank, "Enter Enter Enter", {"\nError: disk read error.\n"}, "", {kVerified}, "--qb", false,
       {"read \\Recorder\\F: from=2 short=4096"}},
      {"WriteFault", kBlank, "Enter Enter",
       {"\nFinalizing disk, please wait...\n\nError: not all sectors had been recorded.\n" + kEnding}, "",
       {"Backup is about"}, "--qb", false, {"write \\Recorder\\F: nth=3 status=STATUS_IO_DEVICE_ERROR"}},
      {"ShortWrite", kBlank, "Enter Enter", {"Error: not all sectors had been recorded.\n" + kEnding}, "", {}, "--qb",
       false, {"write \\Recorder\\F: nth=2 short=2048"}},
      // A disc whose finishing failed is a failed disc, never read back, with the recorder's status.
      {"CloseTrackFault", kBlank, "Enter Enter",
       {"\nFinalizing disk, please wait...\n\nClosing track failed with status 0xc0000185\n" + kEnding}, "",
       {"Backup is about", "Closing session failed"}, "--qb", false,
       {"ioctl \\Recorder\\F:\\CloseTrack status=STATUS_IO_DEVICE_ERROR"}},
      {"CloseSessionFault", kBlank, "Enter Enter",
       {"\nFinalizing disk, please wait...\n\nClosing session failed with status 0xc000000e\n" + kEnding}, "",
       {"Backup is about"}, "--qb", false, {"ioctl \\Recorder\\F:\\CloseSession status=0xC000000E"}},
      {"RescueDiscCloseSessionFault", kBlank, "Enter Enter Enter Enter",
       {"Closing session failed with status 0xc0000185\n" + kRescueClosing + "Preparing backup source"}, "",
       {"Please wait until disk is ejected"}, "--qb", true,
       {"ioctl \\Recorder\\F:\\CloseSession status=STATUS_IO_DEVICE_ERROR"}},
      {"RescueDiscEscAtItsFirstPrompt", kBlank, "Enter Esc Enter Enter",
       {"Press Esc to skip recording rescue disk or any other key to continue\n" + kRescueClosing +
        "Preparing backup source, please wait...\n"},
       "", {"Recording"}, "--qb", true},
      {"RescueDiscNoMedia", "", "Enter Enter Esc Enter Enter",
       {"No media in device.\nPress Esc to abort creating rescue disk or any other key to retry\n" + kRescueClosing}, "",
       {"Recording"}, "--qb", true},
      {"RescueDiscEscAtItsClosingPrompt", kBlank, "Enter Enter Esc Enter",
       {"Rescue disk creation completed\n" + kRescueClosing + "Press any key to continue loading system\n"},
       "Rescue disk creation completed\n", {"Preparing backup source"}, "--qb", true},
      {"RescueDiscWithoutInstallFolder", kBlank, "Enter Enter Enter Enter",
       {"Cannot create rescue disk\n" + kRescueClosing + "Preparing backup source"}, "", {"Recording"}, "--qb", true,
       {}, {}, true},
      {"RescueDiscWithABadLine", kBlank, "Enter Enter Enter Enter",
       {"WARNING: bad line in bootcd.txt: ..\\x\n", "Cannot create rescue disk\n" + kRescueClosing}, "",
       {"Recording"}, "--qb", true, {}, "RESCUE\\rescue.txt\r\n..\\x\r\n"},
      {"RescueDiscWithAnEmptyList", kBlank, "Enter Enter Enter Enter", {"Cannot create rescue disk\n"}, "",
       {"Recording"}, "--qb", true, {}, "\r\n\r\nno line end"},
      {"RescueRecorderThatCannotBeOpened", kBlank, "Enter x Enter",
       {"Preparing to recording rescue disk, please wait...\nOpen device G: failed with status 0xc000000e\n"
        "Cannot create rescue disk\nPress Esc to abort backup or any key to continue\nPreparing backup source"},
       "", {"Recording"}, "--qb", true, {}, {}, false, {}, u"G:\\"},
      {"EscWhenTheRescueRecorderCannotBeOpened", kBlank, "Enter Esc Enter",
       {"Press Esc to abort backup or any key to continue\nPress any key to continue loading system\n"}, "",
       {"Preparing backup source"}, "--qb", true, {}, {}, false, {}, u"G:\\"},
      {"RescueDiscWithAMissingFile", kBlank, "Enter Enter Enter Enter",
       {"WARNING: cannot add gone.txt to the disc\nCannot create rescue disk\n"}, "", {"Recording"}, "--qb", true, {},
       "RESCUE\\rescue.txt\r\ngone.txt\r\n"},
  };
  // The table is a function's static, so the returned reference stays valid after the call and the
  // rows are built once.
  return rows;
}

// The fixture holds no state. Each row builds its own machine in the test body, so a fault or a
// used disc in one row cannot reach another.
class DiscPrompts : public ::testing::TestWithParam<Row> {};

// Sets up the machine from the row, boots it once with the row's keys, then judges the run by the
// final screen text and, where the row lists files, by the recorded image.
TEST_P(DiscPrompts, ShowsAndEnds) {
  const Row& row = GetParam();
  // An empty discs string leaves the recorder with no disc at all, since Description drops the
  // default ones.
  ScratchMachine m(disctest::Description(row.discs));
  Job job;
  if (row.rescue) {
    job.logicalDrives = {u"D:\\"};
    job.rescue = row.rescueRecorder.empty() ? 0 : 1;
    job.rescueDrive = row.rescueRecorder;
    disctest::ScheduleWithOptions(m, job, row.options, "E:");
  } else {
    // Here the recorder is the backup's target, named both in the job and in the scheduled
    // command.
    job.logicalDrives = {u"C:\\"};
    job.drive = u"F:\\";
    disctest::ScheduleWithOptions(m, job, row.options, "F:");
  }
  // All that a row changes must be in place before Boot, which plays the whole run in one call.
  for (const auto& rule : row.faults) m.AddFault(rule);
  // Tests whether a text was given, not whether it has any content, so an empty bootcd.txt is
  // written too.
  if (row.bootcd) m.WriteFile('C', "ZELMORAN/bootcd.txt", zeltest::BytesOf(*row.bootcd));
  // Only the registry value that names the folder is removed; the files stay on C:. The opened
  // machine is local to this block, so it is gone before Boot works on the same folder.
  if (row.noInstallFolder) {
    std::string error;
    auto machine = ntsim::Machine::Open(m.Dir(), error);
    ASSERT_TRUE(machine) << error;
    ASSERT_TRUE(machine->RegDelete("\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control", "ZelmoranDir"));
  }
  // The keys have to match the prompts one for one. WriteFault needs just two, because a failed
  // disc never reaches the verification question, while ReadBackError needs a third to answer it.
  zeltest::RunResult r = m.Boot(row.keys);
  // Rows whose backup fails expect exit status 0 as well. A failed backup shows on the screen, not
  // in the status.
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::string screen = m.Screen();
  // Search position that enforces the order of the parts. Other text may stand between two parts,
  // but the text within one part must be unbroken.
  size_t at = 0;
  for (const auto& part : row.shown) {
    // Must be an ASSERT: after a miss, found is npos and the next position computed from it would
    // wrap to a meaningless one.
    const size_t found = screen.find(part, at);
    ASSERT_NE(found, std::string::npos) << "not shown (after " << at << "): " << part << "\nscreen:\n" << screen;
    // Moves past the whole match, so a text listed twice has to be on the screen twice.
    at = found + part.size();
  }
  // Searched over the whole screen and case-sensitive. Rows that forbid "Recording" still allow
  // "Preparing to recording rescue disk", which has a small r.
  for (const auto& part : row.absent) EXPECT_EQ(screen.find(part), std::string::npos) << part << "\n" << screen;
  // An empty outcome needs its own branch, because find("") matches any screen. Both completion
  // texts are ruled out here, for the backup and for the rescue disc, so a row that stops between
  // the two is covered too.
  if (row.outcome.empty()) {
    EXPECT_EQ(screen.find("Backup completed"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("disk creation completed"), std::string::npos) << screen;
  } else {
    EXPECT_NE(screen.find(row.outcome), std::string::npos) << screen;
  }
  // Reads the first disc's root directory and keeps the names that begin with "BackupData.", which
  // leaves out the readme and the RESCUE folder. Sizes are compared in sectors of 2048 bytes.
  if (!row.files.empty()) {
    std::vector<std::pair<std::string, uint32_t>> files;
    for (const auto& f : disctest::RootFiles(disctest::ReadDisc(m, 1)))
      if (f.name.rfind("BackupData.", 0) == 0) files.emplace_back(f.name, f.size / 2048);
    EXPECT_EQ(files, row.files);
  }
}

// A rescue system larger than the room kept for it: the disc's last volume file gives up the
// excess, so nothing planned runs past the disc's end.
TEST(DiscImage, TheLastVolumeFileIsShortenedToFit) {
  // The smallest disc that is accepted, 65536 sectors or 128 MiB, so that the room is tight.
  ScratchMachine m(disctest::Description("disc F: kind=DVD-R sectors=0x10000\n"));
  Job job;
  job.logicalDrives = {u"C:\\"};
  job.drive = u"F:\\";
  m.Schedule(job, "F:");
  // 14 MiB is 7168 sectors, more than the 0x1800 (6144) kept for the rescue system, so at least
  // 1024 sectors have to come out of the volume file.
  m.WriteFile('C', "ZELMORAN/BootCD/big.bin", zeltest::Bytes(14u << 20, 'r'));
  // The file reaches the disc only if it is listed here, and it is listed by its path below
  // BootCD.
  m.WriteFile('C', "ZELMORAN/bootcd.txt", zeltest::BytesOf("RESCUE\\rescue.txt\r\nbig.bin\r\n"));
  // The A starts the verification, so the shortened image is also read back in full.
  zeltest::RunResult r = m.Boot("Enter A Enter");
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_NE(m.Screen().find("Verification completed successfully\nBackup completed\n"), std::string::npos) << m.Screen();
  // One past the last sector used by any root entry. Sizes are rounded up to whole sectors, so a
  // file of 2049 bytes counts as two.
  uint64_t end = 0;
  uint32_t volumeSectors = 0;
  for (const auto& f : disctest::RootFiles(disctest::ReadDisc(m, 1))) {
    end = std::max<uint64_t>(end, f.lba + (f.size + 2047ull) / 2048);
    if (f.name == "BackupData.001.xbk") volumeSectors = f.size / 2048;
  }
  // Also proves that the volume file was found, as the count stays 0 otherwise.
  EXPECT_GT(volumeSectors, 0u);
  EXPECT_LT(volumeSectors, 0x10000u - 0x1800u);
  // The end is rounded up to a multiple of 32 sectors and 64 are added. An end of 65441 becomes
  // 65472, and 65472 + 64 = 65536 just fits.
  EXPECT_LE((end + 31) / 32 * 32 + 64, 0x10000u) << "the planned image and its 64 closing sectors fit";
  // One more block of 32 must not fit. Together with the check above this pins the rounded end to
  // exactly 65472 on this disc.
  EXPECT_GT((end + 31) / 32 * 32 + 64 + 32, 0x10000u) << "and the volume file gave up no more than it had to";
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DiscPrompts, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
