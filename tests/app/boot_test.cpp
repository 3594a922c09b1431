// End-to-end runs of the native program on simulated machines: `ntsim boot` plays the
// Session Manager, `ntsim run` starts it with a command line of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/test_scripts.h"
#include "tests/support/scratch_machine.h"

namespace {

using zeltest::RunResult;
using zeltest::ScratchMachine;

// These are the values exitStatus is compared with: 0 when the program ends and loading goes on,
// 10 when it has asked for a restart, 20 when the machine had to stop a program still waiting for
// a key.
constexpr int kEnded = 0;
constexpr int kRestart = 10;
constexpr int kKeysRanOut = 20;

const char kScriptPath[] = "C:\\backup_script.xml";
// WriteFile and Exists take the drive letter and this name separately. The name must match the
// path inside the entries below, or the program would look for a script that no test wrote.
const char kScriptFile[] = "backup_script.xml";
// The trailing E: is the backup target. The restore entry below has no such word, because the
// scripted restore runs without one.
const std::string kBackupEntry = "sorquent --qb --write_files=\"C:\\backup_script.xml\" E:";
const std::string kRestoreEntry = "sorquent --qb --write_files=\"C:\\backup_script.xml\"";

// This long form belongs to runs that end before a hard-disk target is known. A backup that got as
// far as E: shows the second line alone, as the next text does.
const std::string kContinuePrompt =
    "Please, remove disk from the recorder\n"
    "Press any key to continue loading system\n";
// A backup job of C: to E: that the user leaves with Esc at backup mode's confirmation.
const std::string kBackupLeftAtTheConfirmation =
    "\nZELMORAN System Backup\nBackup mode\n\n"
    "Getting drive layout information, please wait...\n"
    "This program will backup previously selected partition(s) to Partition E:\n"
    "Press Esc to exit or any other key to continue\n"
    "Press any key to continue loading system\n";
// Esc answers the confirmation and Enter the continue prompt that follows. With Esc alone the run
// would stop at the prompt and give kKeysRanOut.
const std::string kLeaveBackup = "Esc Enter";
const std::string kRebootPrompt =
    "\n\n"
    "Please, remove disk from the CD/DVD drive\n"
    "Press any key to reboot system\n";
// The reboot ending of a restore whose backup files lie on a hard-disk volume.
const std::string kHardDiskRebootPrompt = "\n\nPress any key to reboot system\n";
// Scripted restores and rescue starts both print this opening, so the texts for the two are built
// on it.
const std::string kRestoreStart =
    "\nZELMORAN System Backup\nRestore mode\n\n"
    "Getting drive layout information, please wait...\n";
// The scripted archive E:\BackupData.001.xbk does not exist on the default machine.
const std::string kScriptedRestoreFailed =
    kRestoreStart + "Restoring from E:\\BackupData.001.xbk\n" +
    "\n\rERROR: \"E:\\BackupData.001.xbk\": Cannot open backup file!\n\rRestore failed\n" + kHardDiskRebootPrompt;
// A rescue start on the default machine: no backup set anywhere, no rescue marker.
const std::string kNoSetFound =
    "Looking for backup files, please wait...\n"
    "The first backup file was not found on this CD.\n"
    "Please insert disk 1 into your drive\n"
    "Press Esc to exit or any other key to try again.\n";
// No backup files were found on a volume here, so the ending asks for the disk to be removed,
// unlike the scripted restore above.
const std::string kRescueAborted = kRestoreStart + kNoSetFound + "Restore aborted\n" + kRebootPrompt;
// The keys equal kLeaveBackup but answer other questions: Esc leaves the insert-disk prompt, Enter
// confirms the reboot.
const std::string kLeaveRescue = "Esc Enter";

// Streamed into the status checks, so that a failure shows the program's output beside the status
// it ended with.
std::string Describe(const RunResult& r) { return "exit " + std::to_string(r.exitStatus) + "\n" + r.out; }

TEST(BootTest, ABackupJobEndsWithTheContinuePrompt) {
  ScratchMachine m;
  // The program's entry stands second, which shows that an entry for another program before it
  // does not stop the search.
  m.SetBootExecute({"autocheck autochk *", kBackupEntry});
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  RunResult r = m.Boot(kLeaveBackup);
  EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
  EXPECT_EQ(m.Screen(), kBackupLeftAtTheConfirmation);
  EXPECT_FALSE(m.Exists('C', kScriptFile));

  // The entry stays behind; the next start finds no script and ends without a word.
  RunResult again = m.Boot("");
  // Screen() covers both boots, so a text equal to the first boot's proves that the second start
  // printed nothing. With no keys given, a prompt would also have changed the status.
  EXPECT_EQ(again.exitStatus, kEnded) << Describe(again);
  EXPECT_EQ(m.Screen(), kBackupLeftAtTheConfirmation);
}

// Whether the lines hold, in this order (other lines between them), each of the wanted texts.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // w is the index of the next text to find, and a line moves it on by at most one. For wanted {A,
  // B}, the lines B, A, B end with w = 2 and pass, while B, A end with w = 1 and fail.
  size_t w = 0;
  for (const std::string& line : lines) {
    // The bound is tested first because w equals wanted.size() once the last text is found, and
    // wanted[w] would then read past the end.
    if (w < wanted.size() && line.find(wanted[w]) != std::string::npos) ++w;
  }
  return w == wanted.size();
}

TEST(BootTest, TheStartUpKeepsItsOrder) {
  ScratchMachine m;
  m.SetBootExecute({kBackupEntry});
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  RunResult r = m.Boot(kLeaveBackup);
  ASSERT_EQ(r.exitStatus, kEnded) << Describe(r);
  // The keyboard must be open before BootExecute is read, and the script must be deleted before a
  // later key press and the exit. Key presses ahead of the deletion are skipped by InOrder, so
  // they neither satisfy the list nor break it.
  const std::vector<std::string> order = {
      "privilege 9 enable",
      "privilege 19 enable",
      "privilege 17 enable",
      "privilege 18 enable",
      "open \\Device\\KeyboardClass0",
      "regquery \\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager \"BootExecute\"",
      "open \\??\\C:\\backup_script.xml access=0xC0",
      "delete \\??\\C:\\backup_script.xml",
      "key make",
      "exit 0x00000000",
  };
  // The joined log is built only for the failure message, since InOrder does not say which text
  // was missing.
  std::string all;
  for (const std::string& line : m.Events()) all += line + "\n";
  EXPECT_TRUE(InOrder(m.Events(), order)) << all;
}

TEST(BootTest, TheContinuePromptTakesAnyKey) {
  // The first Esc leaves the confirmation, the second key goes to the continue prompt. Esc is
  // tried there too, because it means "exit" one prompt earlier but has no special effect here.
  for (const char* key : {"Esc", "a", "Space"}) {
    ScratchMachine m;
    m.SetBootExecute({kBackupEntry});
    m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
    RunResult r = m.Boot(std::string("Esc ") + key);
    EXPECT_EQ(r.exitStatus, kEnded) << key << "\n" << Describe(r);
  }
}

TEST(BootTest, EveryBackupOpcodeRunsBackupMode) {
  // The long opcode names and the short forms p and ph must all reach backup mode. The kind of
  // object named on the screen is what tells the cases apart.
  const struct {
    const char16_t* opcode;
    const char* kind;
  } cases[] = {{u"FileBackup", "file(s)"}, {u"PartitionBackup", "partition(s)"}, {u"PhysDriveBackup", "drive(s)"},
               {u"p", "partition(s)"}, {u"ph", "drive(s)"}};
  for (const auto& c : cases) {
    ScratchMachine m;
    m.SetBootExecute({kBackupEntry});
    m.WriteFile('C', kScriptFile, apptest::BackupScriptWithOpcode(c.opcode));
    RunResult r = m.Boot(kLeaveBackup);
    EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
    std::string screen = kBackupLeftAtTheConfirmation;
    // The 12 is the length of "partition(s)". The search is case-sensitive and includes the "(s)",
    // so "Partition E:" later in the sentence stays as it is. For FileBackup the line becomes
    // "previously selected file(s) to Partition E:".
    screen.replace(screen.find("partition(s)"), 12, c.kind);
    EXPECT_EQ(m.Screen(), screen);
    EXPECT_FALSE(m.Exists('C', kScriptFile));
  }
}

TEST(BootTest, ARestoreJobEndsWithTheRebootPrompt) {
  ScratchMachine m;
  m.SetBootExecute({"autocheck autochk *", kRestoreEntry});
  m.WriteFile('C', kScriptFile, apptest::RestoreScript());
  // One key is enough: the restore fails without asking anything, so Enter goes to the reboot
  // prompt.
  RunResult r = m.Boot("Enter");
  EXPECT_EQ(r.exitStatus, kRestart) << Describe(r);
  EXPECT_EQ(m.Screen(), kScriptedRestoreFailed);
  EXPECT_FALSE(m.Exists('C', kScriptFile));
}

TEST(BootTest, AFailedRebootAsksForAManualOne) {
  ScratchMachine m;
  m.SetBootExecute({kRestoreEntry});
  m.WriteFile('C', kScriptFile, apptest::RestoreScript());
  // The fault makes each shutdown request fail with this status, which leads the program past the
  // point where it would normally have ended.
  m.AddFault("shutdown * status=0xC0000022");
  RunResult r = m.Boot("Enter");
  // It then reads keys for ever: the machine ends it when the key script runs out.
  EXPECT_EQ(r.exitStatus, kKeysRanOut) << Describe(r);
  // The request for a manual reboot follows the complete normal ending, because the shutdown is
  // tried only after the key was pressed.
  EXPECT_EQ(m.Screen(), kScriptedRestoreFailed + "Please, reboot manually.\n");
  EXPECT_FALSE(m.Exists('C', kScriptFile));
}

TEST(BootTest, ScriptsThatCannotBeReadEndWithTheContinuePrompt) {
  // The message depends on how far reading got: "backup/restore" while the kind of job is unknown,
  // "backup" or "restore" once it is, and no message for an opcode that was read but names no job.
  // In each case the script is deleted, so a bad one is not met again at the next start.
  const struct {
    const char* what;
    std::vector<uint8_t> script;
    std::string screen;
  } cases[] = {
      {"0 bytes", {}, "Invalid backup/restore script C:\\backup_script.xml\n" + kContinuePrompt},
      {"not a script", {'h', 0, 'i', 0}, "Invalid backup/restore script C:\\backup_script.xml\n" + kContinuePrompt},
      {"no Parameters", apptest::OpcodeOnlyScript(),
       "Invalid backup/restore script C:\\backup_script.xml\n" + kContinuePrompt},
      {"no Options", apptest::BackupScriptWithoutOptions(),
       "Invalid backup script C:\\backup_script.xml\n" + kContinuePrompt},
      {"bad restore Header", apptest::RestoreScriptWithBadHeader(),
       "Invalid restore script C:\\backup_script.xml\n" + kContinuePrompt},
      {"unknown opcode", apptest::BackupScriptWithOpcode(u"Restores"), kContinuePrompt},
      {"unknown opcode", apptest::BackupScriptWithOpcode(u"Compare"), kContinuePrompt},
  };
  for (const auto& c : cases) {
    ScratchMachine m;
    // The backup entry serves the restore script with the bad Header as well: the opcode in the
    // script, not the command line, decides which kind of job it is.
    m.SetBootExecute({kBackupEntry});
    m.WriteFile('C', kScriptFile, c.script);
    RunResult r = m.Boot("Enter");
    EXPECT_EQ(r.exitStatus, kEnded) << c.what << "\n" << Describe(r);
    EXPECT_EQ(m.Screen(), c.screen) << c.what;
    EXPECT_FALSE(m.Exists('C', kScriptFile)) << c.what;
  }
}

TEST(BootTest, LargeScriptsAreRead) {
  // The text is followed by padding up to 100,000 bytes: the readers only look at the elements.
  for (size_t size : {size_t{1000}, size_t{100000}}) {
    std::vector<uint8_t> script = apptest::PartitionBackupScript();
    // The resize below would cut the script if it were already longer than the wanted size, and
    // the test would then feed a damaged script instead of a padded one.
    ASSERT_LT(script.size(), size);
    script.resize(size, 0);
    ScratchMachine m;
    m.SetBootExecute({kBackupEntry});
    m.WriteFile('C', kScriptFile, script);
    RunResult r = m.Boot(kLeaveBackup);
    EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
    EXPECT_EQ(m.Screen(), kBackupLeftAtTheConfirmation) << size;
  }
}

// The walk compares names without regard to case and accepts a longer word that begins with the
// program's name, but not a shorter one such as sorq. An empty string ends a multi-string value,
// so the entry behind it in the last case is never reached and the program keeps its own command
// line.
TEST(BootTest, TheEntryWalkChoosesTheCommandLine) {
  // `ntsim run` hands the program its own command line naming another script; which file
  // goes shows which command line was taken.
  const struct {
    std::vector<std::string> bootExecute;
    bool entryTaken;
  } cases[] = {
      {{"autocheck autochk *", "SORQUENT --qb --write_files=C:\\backup_script.xml E:"}, true},
      {{"sorquentfoo --qb --write_files=C:\\backup_script.xml"}, true},
      {{"sorq --write_files=C:\\backup_script.xml"}, false},
      {{"autocheck autochk *"}, false},
      {{"autocheck autochk *", "", "sorquent --write_files=C:\\backup_script.xml"}, false},
  };
  for (const auto& c : cases) {
    ScratchMachine m;
    m.SetBootExecute(c.bootExecute);
    m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
    m.WriteFile('C', "own.xml", apptest::PartitionBackupScript());
    RunResult r = m.Run(kLeaveBackup, {"--write_files=C:\\own.xml", "E:"});
    EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
    // The command line taken names the target, or backup mode finds none.
    const bool targetNamed = !c.entryTaken || c.bootExecute.back().find(" E:") != std::string::npos;
    EXPECT_EQ(m.Screen(), targetNamed ? kBackupLeftAtTheConfirmation
                                         : "\nZELMORAN System Backup\nBackup mode\n\nTarget drive not found \n" +
                                               kContinuePrompt);
    // Exactly one of the two scripts disappears, the one named by the command line that was used.
    EXPECT_EQ(m.Exists('C', kScriptFile), !c.entryTaken) << c.bootExecute.back();
    EXPECT_EQ(m.Exists('C', "own.xml"), c.entryTaken) << c.bootExecute.back();
  }
}

TEST(BootTest, MissingOrEmptyBootExecuteMeansARescueDisc) {
  // A value that exists with no bytes and a value that does not exist must be treated alike.
  for (bool empty : {false, true}) {
    ScratchMachine m;
    if (empty) {
      m.SetBootExecuteBytes({});
    } else {
      m.DeleteBootExecute();
    }
    m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
    // The arguments name a script that really exists, so its survival shows that they were
    // ignored.
    RunResult r = m.Run(kLeaveRescue, {"--qb", "--write_files=C:\\backup_script.xml", "E:"});
    EXPECT_EQ(r.exitStatus, kRestart) << Describe(r);
    EXPECT_EQ(m.Screen(), kRescueAborted);
    EXPECT_TRUE(m.Exists('C', kScriptFile)) << "no options are parsed, no script is read";
  }
}

// A usable entry and its script are present, yet a rescue boot passes over both and leaves the
// script on the disk.
TEST(BootTest, ARescueBootGoesStraightToRestoreMode) {
  ScratchMachine m;
  m.SetBootExecute({kBackupEntry});
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  RunResult r = m.Boot(kLeaveRescue, {.rescue = true});
  EXPECT_EQ(r.exitStatus, kRestart) << Describe(r);
  EXPECT_EQ(m.Screen(), kRescueAborted);
  EXPECT_TRUE(m.Exists('C', kScriptFile));
}

TEST(BootTest, ARescueBootWithoutKeyboardWaitsForAnAnswer) {
  ScratchMachine m;
  // The star covers keyboard devices of any number, so the program cannot succeed by trying a
  // further one.
  m.AddFault("open \\Device\\KeyboardClass* status=0xC0000034");
  RunResult r = m.Boot("", {.rescue = true});
  // Nothing is chosen without a person: the machine ends the waiting program.
  EXPECT_EQ(r.exitStatus, kKeysRanOut) << Describe(r);
  // Rescue mode notices the missing keyboard only when it needs an answer, so the search and its
  // question are already on the screen. A normal start stops much earlier, as
  // NoKeyboardEndsBeforeTheScriptIsTouched shows.
  EXPECT_EQ(m.Screen(), kRestoreStart + kNoSetFound + "No keyboard\n");
}

// Registry text has two bytes a character, so the 4500 characters alone take 9000 bytes. The value
// is refused as a whole even though the usable entry comes first. It must not pass for a missing
// value either, since that would start a rescue restore.
TEST(BootTest, AnOversizedBootExecuteEndsWithoutAJob) {
  ScratchMachine m;
  // The program's entry first, then an entry that makes the value 9 KiB.
  m.SetBootExecute({kBackupEntry, std::string(4500, 'x')});
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  RunResult r = m.Boot("");
  EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
  EXPECT_EQ(m.Screen(), "BootExecute value too long, job not run\n") << "no rescue disc, no reboot";
  EXPECT_TRUE(m.Exists('C', kScriptFile));
}

TEST(BootTest, OptionErrorsEndAtOnceWithoutAPrompt) {
  // An empty screen marks options that the parser knows but the program does not handle: they stop
  // the run just as the others do, only without a message.
  const struct {
    std::string options;
    std::string screen;
  } cases[] = {
      {"--w=x", "sorquent: option '--w=x' is ambiguous; possibilities: '--write_iso' '--write_files'\n"},
      {"--close",
       "sorquent: option '--close' is ambiguous; possibilities: '--close_last_track' '--close_last_ses'\n"},
      {"-V", ""},
      {"-qb", "sorquent: invalid option -- 'q'\n"},
      {"--bc=1", ""},
      {"--speed 4", ""},
      {"--qb=1", "sorquent: option '--qb' doesn't allow an argument\n"},
      {"--unknown", "sorquent: unrecognized option '--unknown'\n"},
  };
  for (const auto& c : cases) {
    // Each error is placed once after and once before write_files. Options take effect as they are
    // read, so the script's path is known only in the first order, and only then is the script
    // deleted.
    for (bool scriptFirst : {true, false}) {
      ScratchMachine m;
      std::string entry = scriptFirst ? "sorquent --write_files=C:\\backup_script.xml " + c.options + " E:"
                                      : "sorquent " + c.options + " --write_files=C:\\backup_script.xml E:";
      m.SetBootExecute({entry});
      m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
      RunResult r = m.Boot("");  // no keys: a prompt would end the run with another status
      EXPECT_EQ(r.exitStatus, kEnded) << entry << "\n" << Describe(r);
      EXPECT_EQ(m.Screen(), c.screen) << entry;
      EXPECT_EQ(m.Exists('C', kScriptFile), !scriptFirst)
          << entry << ": the script goes when write_files came before the error";
    }
  }
  ScratchMachine m;
  // This case stands apart from the table because its missing argument requires write_files to be
  // the last word, with no path and no target after it.
  m.SetBootExecute({"sorquent --qb --write_files"});
  RunResult r = m.Boot("");
  EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
  EXPECT_EQ(m.Screen(), "sorquent: option '--write_files' requires an argument\n");
}

TEST(BootTest, HelpEndsTheProcessAndKeepsTheScript) {
  // The shortened forms count because no other option begins with h. Although write_files is read
  // before the help option, the script survives, in contrast to an option error in the same place.
  for (const char* help : {"--help", "--he", "--h", "--?"}) {
    ScratchMachine m;
    m.SetBootExecute({"sorquent --write_files=C:\\backup_script.xml " + std::string(help) + " E:"});
    m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
    RunResult r = m.Boot("");
    EXPECT_EQ(r.exitStatus, kEnded) << help << "\n" << Describe(r);
    EXPECT_EQ(m.Screen(), "") << help;
    EXPECT_TRUE(m.Exists('C', kScriptFile)) << help;
  }
}

// These options are accepted and two of them even carry values, but the run must look exactly like
// one with the plain backup entry.
TEST(BootTest, CompatibilityOptionsChangeNothing) {
  ScratchMachine m;
  m.SetBootExecute({"sorquent --vid=ABC --write_iso=x --read_iso=y --close_last_track --close_last_ses "
                    "--qb --write_files=C:\\backup_script.xml E:"});
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  RunResult r = m.Boot(kLeaveBackup);
  EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
  EXPECT_EQ(m.Screen(), kBackupLeftAtTheConfirmation);
  EXPECT_FALSE(m.Exists('C', kScriptFile));
}

TEST(BootTest, RunsWithoutAJobEndQuietly) {
  // None of these entries names an existing script, so there is no job and no prompt. The script
  // that lies on C: must stay, which shows that the program does not look for one by a default
  // name.
  const struct {
    const char* what;
    std::string entry;
  } cases[] = {
      {"no write_files", "sorquent --qb E:"},
      {"script missing", "sorquent --qb --write_files=C:\\none.xml E:"},
      {"program name only", "sorquent"},
  };
  for (const auto& c : cases) {
    ScratchMachine m;
    m.SetBootExecute({c.entry});
    m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
    RunResult r = m.Boot("");
    EXPECT_EQ(r.exitStatus, kEnded) << c.what << "\n" << Describe(r);
    EXPECT_EQ(m.Screen(), "") << c.what;
    EXPECT_TRUE(m.Exists('C', kScriptFile)) << c.what;
  }
}

TEST(BootTest, ACommandLineBeyondTheArgumentBlockIsRefused) {
  // This gives 132 arguments where 129 are the limit, and its text is too long as well. The second
  // line has just three arguments but needs 271 characters with their terminators, against room
  // for 260, so it fails on length alone.
  std::string manyArguments = "sorquent --write_files=C:\\backup_script.xml";
  for (int i = 0; i < 130; ++i) manyArguments += " a";
  const std::string longText = "sorquent --write_files=C:\\backup_script.xml --vid=" + std::string(220, 'v');
  for (const std::string& entry : {manyArguments, longText}) {
    ScratchMachine m;
    m.SetBootExecute({entry});
    m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
    RunResult r = m.Boot("");
    EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
    EXPECT_EQ(m.Screen(), "Command line too long\n");
    EXPECT_TRUE(m.Exists('C', kScriptFile)) << "nothing of the line was acted on";
  }
}

// The keyboard is connected before the command line is looked at, so a start without one ends with
// the script still in place for a later start.
TEST(BootTest, NoKeyboardEndsBeforeTheScriptIsTouched) {
  ScratchMachine m;
  m.SetBootExecute({kBackupEntry});
  m.WriteFile('C', kScriptFile, apptest::PartitionBackupScript());
  m.AddFault("open \\Device\\KeyboardClass* status=0xC0000034");
  RunResult r = m.Boot("");
  EXPECT_EQ(r.exitStatus, kEnded) << Describe(r);
  EXPECT_EQ(m.Screen(), "EnvConsConnectKeyboard failed\n");
  EXPECT_TRUE(m.Exists('C', kScriptFile));
}

}  // namespace
