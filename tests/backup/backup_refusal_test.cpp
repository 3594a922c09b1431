// Backup runs that end before an archive is complete: every refusal with its exact text, and
// nothing left on the target.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ntsim/machine/machine.h"
#include "tests/backup/backup_test.h"

namespace backuptest {
namespace {

// These pieces are joined into whole expected screens and compared exactly, so each blank line and
// line end in them counts.
const std::string kBanner = "\nZELMORAN System Backup\nBackup mode\n\n";
const std::string kSurvey = "Getting drive layout information, please wait...\n";
const std::string kPreparing = "Preparing backup source, please wait...\n";
const std::string kRemoveDisk = "Please, remove disk from the recorder\n";
const std::string kContinue = "Press any key to continue loading system\n";
const std::string kExitBackup = "Press any key to exit backup\n";

// Confirmation("partition(s)", "Partition E:") yields "This program will backup previously
// selected partition(s) to Partition E:" and the key prompt on a line of its own. Partition jobs
// use that kind, whole-drive jobs "drive(s)".
std::string Confirmation(const std::string& kind, const std::string& where) {
  return "This program will backup previously selected " + kind + " to " + where + "\n" +
         "Press Esc to exit or any other key to continue\n";
}

// The default machine and a few more volumes: a CD-ROM drive without recorder, a RAM disk and a
// substituted folder.
const std::string kExtraVolumes =
    "volume G: cdrom\n"
    "volume R: ramdisk size=4MiB label=RAM\n"
    "volume S: subst target=subst-folder\n";

// One row of the table: what to schedule, what to make fail, and the screen that must result. The
// name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct Refusal {
  const char* name;
  Job job;
  std::string target;
  std::string fault;     // one fault rule, or empty
  std::string expected;  // the whole boot screen
};

// Leaves the storage description out of the script while the opcode still asks for a backup. The
// opcode then decides which message is due: the one about the logical or the one about the
// physical drive.
Job WithoutStorage(const std::u16string& opcode) {
  Job job;
  job.opcode = opcode;
  job.withStorage = false;
  return job;
}

// Carries only the table row; the machine is built in the test body, so every row starts on a
// fresh one.
class BackupRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BackupRefusal, PrintsItsTextAndLeavesNoVolumeFile) {
  const Refusal& c = GetParam();
  ScratchMachine m(ntsim::DefaultDescriptionText() + kExtraVolumes);
  // The folder that volume S: of the extra volumes names as its target; it is made before the boot
  // so that S: has something to stand for.
  std::filesystem::create_directories(m.Dir() + "/subst-folder");
  m.Schedule(c.job, c.target);
  if (!c.fault.empty()) m.AddFault(c.fault);
  // Three keys cover the longest dialogue in the table, CdRomWithoutRecorder: the confirmation,
  // the exit from the backup and the return to loading the system. Rows that stop earlier ask for
  // fewer.
  RunResult r = m.Boot("Enter Enter Enter");
  // A refused backup still lets the boot finish with status 0, so the screen text is what tells
  // one refusal from another.
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  // Equality, not a search: a message too many, or one in the wrong order, fails the row as well.
  EXPECT_EQ(m.Screen(), c.expected);
  // Both first-file names are looked for, the one of partition archives and the one of file
  // archives, on E: and G:, the only targets with which a row gets past the confirmation.
  for (const char* file : {"BackupData.001.xbk", "BackupData.001.fbk"}) {
    EXPECT_FALSE(m.Exists('E', file)) << file;
    EXPECT_FALSE(m.Exists('G', file)) << file;
  }
  // Every refusal comes before the first volume file exists: nothing was dismounted.
  EXPECT_EQ(CountEvents(m.Events(), {"fsctl", "0x90018"}), 0);
}

// Shared by the partition rows that get as far as confirming E: as their target.
const std::string kPartitionsToE = Confirmation("partition(s)", "Partition E:");

// The expected text shows how far each run gets. A target that is missing or not in the form of a
// letter and colon stops it before the survey; one that is no usable drive stops it after the
// survey, and both ask to remove the disk. Faults in the source appear only after the confirmation
// and the preparing line, and go straight to the last prompt. The message repeats the target as
// given, so the empty one leaves a space before the line end. In SubstSource the valid C: does not
// save the run: one bad source refuses the whole job.
INSTANTIATE_TEST_SUITE_P(
    Table, BackupRefusal,
    ::testing::Values(
        Refusal{"NoTarget", Partitions({u"C:\\"}), "", "", kBanner + "Target drive not found \n" + kRemoveDisk + kContinue},
        // Only a letter and a colon name a target.
        Refusal{"TargetWithBackslash", Partitions({u"C:\\"}), "E:\\", "",
                kBanner + "Target drive not found E:\\\n" + kRemoveDisk + kContinue},
        Refusal{"TargetLetterWithoutVolume", Partitions({u"C:\\"}), "K:", "",
                kBanner + kSurvey + "Target drive K: is not CD/DVD or HDD\n" + kRemoveDisk + kContinue},
        Refusal{"TargetRamDisk", Partitions({u"C:\\"}), "R:", "",
                kBanner + kSurvey + "Target drive R: is not CD/DVD or HDD\n" + kRemoveDisk + kContinue},
        // A CD-ROM drive that cannot record is taken for a hard disk; its file cannot be made.
        Refusal{"CdRomWithoutRecorder", Partitions({u"C:\\"}), "G:", "",
                kBanner + kSurvey + Confirmation("partition(s)", "Partition G:") + kPreparing +
                    "Can't create backup file G:\\BackupData.001.xbk\n" + kExitBackup + kContinue},
        Refusal{"RecorderOpenFails", Partitions({u"C:\\"}), "F:", "open \\Recorder\\F: status=0xC0000022",
                kBanner + kSurvey + "Open device F: failed with status 0xc0000022\n" + kRemoveDisk + kContinue},
        Refusal{"SubstSource", Partitions({u"C:\\", u"S:\\"}), "E:", "",
                kBanner + kSurvey + kPartitionsToE + kPreparing + "Cannot backup SUBST partition: S:\n" + kContinue},
        Refusal{"RamDiskSource", Partitions({u"R:\\"}), "E:", "",
                kBanner + kSurvey + kPartitionsToE + kPreparing +
                    "Cannot backup R: - not a Hard Disk Volume or doesn't exist\n" + kContinue},
        Refusal{"SourceWithoutVolume", Partitions({u"K:\\"}), "E:", "",
                kBanner + kSurvey + kPartitionsToE + kPreparing +
                    "Cannot backup K: - not a Hard Disk Volume or doesn't exist\n" + kContinue},
        Refusal{"SourceNotALetter", Partitions({u"1:\\"}), "E:", "",
                kBanner + kSurvey + kPartitionsToE + kPreparing + "Invalid partition name: 1:\n" + kContinue},
        Refusal{"NoLogdrive", WithoutStorage(u"PartitionBackup"), "E:", "",
                kBanner + kSurvey + kPartitionsToE + kPreparing +
                    "Logical drive description not found in config script\n" + kContinue},
        Refusal{"NoPhysDrive", WithoutStorage(u"PhysDriveBackup"), "E:", "",
                kBanner + kSurvey + Confirmation("drive(s)", "Partition E:") + kPreparing +
                    "Physical drive description not found in config script\n" + kContinue},
        Refusal{"DriveNotOnTheMachine", WholeDrives({u"Hard Disk 5"}), "E:", "",
                kBanner + kSurvey + Confirmation("drive(s)", "Partition E:") + kPreparing +
                    "Incorrect physical drive description found in config script\n" + kContinue},
        // Only one digit names a drive: "Hard Disk 12" is never taken for drive 1.
        Refusal{"TwoDigitDriveNumber", WholeDrives({u"Hard Disk 12"}), "E:", "",
                kBanner + kSurvey + Confirmation("drive(s)", "Partition E:") + kPreparing +
                    "Incorrect physical drive description found in config script\n" + kContinue},
        Refusal{"DriveNameWithoutNumber", WholeDrives({u"Hard Disk X"}), "E:", "",
                kBanner + kSurvey + Confirmation("drive(s)", "Partition E:") + kPreparing +
                    "Incorrect physical drive description found in config script\n" + kContinue}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace backuptest
