// The ntsim command line: create, reg, fault, show, boot, run and win32, with their errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/ntsim/machine/machine.h"
#include "tests/ntsim/cli_util.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text.h"

namespace {

using zeltest::RunProgram;
using zeltest::RunResult;

using ntsimtest::kSessionManager;
using zeltest::RunNtsim;

using zeltest::Contains;

// Builds a machine with the tool's own create command before the test body runs, in a scratch
// folder that belongs to that test alone. Tests may therefore change the registry, fault rules,
// images and logs without affecting one another.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so a broken create shows up as
    // itself and not as a string of later errors.
    RunResult r = RunNtsim({"create", machine()});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
  }
  // Some tests reach into the machine with paths spelled dir_ / "m/...", so the folder name here
  // and in those paths must change together.
  std::string machine() const { return dir_ / "m"; }
  zeltest::ScratchFolder dir_;
};

// SetUp has already created the machine, so repeating the same create is the error case. The two
// descriptions after it differ in that the second gives the partition a type and adds a volume
// line.
TEST_F(Cli, CreateRefusesAnExistingMachineAndBadDescriptions) {
  RunResult again = RunNtsim({"create", machine()});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_TRUE(Contains(again.err, "already exists")) << again.err;

  zeltest::WriteHostFile(dir_ / "bad.txt", "disk 0 size=64MiB\npartition 0 size=rest\n");
  RunResult bad = RunNtsim({"create", dir_ / "other", "--from", dir_ / "bad.txt"});
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_TRUE(Contains(bad.err, "bad.txt: line 2: partition needs type=")) << bad.err;
  // A refused description must leave no folder behind. The next create uses the same name and
  // would otherwise stop with "already exists".
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));

  zeltest::WriteHostFile(dir_ / "good.txt", "disk 0 size=8MiB\npartition 0 size=rest type=0x07\nvolume C: disk=0 partition=1\n");
  RunResult good = RunNtsim({"create", dir_ / "other", "--from", dir_ / "good.txt"});
  EXPECT_EQ(good.exitStatus, 0) << good.err;
  // The volume's letter is upper case in the description, but its host folder is lower case: C:
  // becomes volumes/c.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "other/volumes/c"));

  // These three are usage errors: no folder, --from without its file, and an unknown command. They
  // share status 1 with the failures above.
  EXPECT_EQ(RunNtsim({"create"}).exitStatus, 1);
  EXPECT_EQ(RunNtsim({"create", dir_ / "x", "--from"}).exitStatus, 1);
  EXPECT_EQ(RunNtsim({"frobnicate", machine()}).exitStatus, 1);
}

// Writes a value through one spelling of the key and reads it back through another. All cases use
// the same value of the same key, so each set also replaces data of another type left by the case
// before it. The name is set as "Value" and read as "value", which shows that case does not matter
// in value names either.
TEST_F(Cli, RegistryValuesThroughBothKeyForms) {
  struct {
    // One command-line argument per string. An empty list leaves nothing after the type, which for
    // REG_MULTI_SZ means a list without strings.
    std::vector<std::string> data;
    const char* type;
    const char* setKey;
    const char* getKey;
    const char* shown;  // what get prints
  } cases[] = {
      {{"C:\\Program Files\\Zelmoran"}, "REG_SZ", "HKLM\\SOFTWARE\\Zelmoran", "\\REGISTRY\\MACHINE\\software\\zelmoran",
       "REG_SZ\nC:\\Program Files\\Zelmoran\n"},
      {{"autocheck autochk *", "sorquent --qb --write_files=C:\\backup_script.xml E:"}, "REG_MULTI_SZ",
       "\\REGISTRY\\MACHINE\\SOFTWARE\\Zelmoran", "hklm\\SOFTWARE\\ZELMORAN",
       "REG_MULTI_SZ\nautocheck autochk *\nsorquent --qb --write_files=C:\\backup_script.xml E:\n"},
      {{"0x1F"}, "REG_DWORD", "HKLM\\SOFTWARE\\Zelmoran", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zelmoran", "REG_DWORD\n0x0000001F\n"},
      {{"00ff7f"}, "REG_BINARY", "HKLM\\SOFTWARE\\Zelmoran", "HKLM\\SOFTWARE\\Zelmoran", "REG_BINARY\n00ff7f\n"},
      {{}, "REG_MULTI_SZ", "HKLM\\SOFTWARE\\Zelmoran", "HKLM\\SOFTWARE\\Zelmoran", "REG_MULTI_SZ\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<std::string> set = {"reg", machine(), "set", c.setKey, "Value", c.type};
    // Strings go in as separate arguments, so "autocheck autochk *" stays one string of the list
    // although it holds spaces.
    set.insert(set.end(), c.data.begin(), c.data.end());
    RunResult s = RunNtsim(set);
    ASSERT_EQ(s.exitStatus, 0) << s.err;
    RunResult g = RunNtsim({"reg", machine(), "get", c.getKey, "value"});
    EXPECT_EQ(g.exitStatus, 0) << g.err;
    // The whole output is compared, so the number format counts: 0x1F goes in and 0x0000001F,
    // padded to eight digits, comes out.
    EXPECT_EQ(g.out, c.shown);
  }
  // Deletes through the long key form and a third spelling of the name. Afterwards both a get and
  // a second delete must fail, so deleting a value that is not there is an error and not a silent
  // success.
  RunResult del = RunNtsim({"reg", machine(), "delete", "\\REGISTRY\\MACHINE\\SOFTWARE\\Zelmoran", "VALUE"});
  EXPECT_EQ(del.exitStatus, 0) << del.err;
  RunResult gone = RunNtsim({"reg", machine(), "get", "HKLM\\SOFTWARE\\Zelmoran", "Value"});
  EXPECT_EQ(gone.exitStatus, 1);
  EXPECT_TRUE(Contains(gone.err, "no value Value")) << gone.err;
  EXPECT_EQ(RunNtsim({"reg", machine(), "delete", "HKLM\\SOFTWARE\\Zelmoran", "Value"}).exitStatus, 1);

  // An empty BootExecute (one terminator) is stored as two bytes.
  ASSERT_EQ(RunNtsim({"reg", machine(), "set", kSessionManager, "BootExecute", "REG_MULTI_SZ"}).exitStatus, 0);
  // The bytes are read through the library because get prints just the type line for an empty list
  // and would not show the terminator.
  std::string error;
  auto m = ntsim::Machine::Open(machine(), error);
  // Stops here if the machine cannot be opened, since the next lines dereference m.
  ASSERT_TRUE(m) << error;
  ntsim::RegValue v;
  ASSERT_TRUE(m->RegGet(kSessionManager, "BootExecute", v));
  EXPECT_EQ(v.data, std::vector<uint8_t>({0, 0}));
}

// Checks that a malformed reg command gives status 1 and a message about the particular mistake.
// The "M" in each row holds the place of the machine folder, whose path is known only at run time.
TEST_F(Cli, RegistryUsageErrors) {
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"reg", "M", "get", "HKLM\\X"}, "reg needs DIR"},
      {{"reg", "M", "fetch", "HKLM\\X", "V"}, "unknown operation 'fetch'"},
      {{"reg", "M", "set", "HKLM\\X", "V", "REG_DWORD", "many"}, "REG_DWORD takes one number"},
      {{"reg", "M", "set", "HKLM\\X", "V", "REG_WHAT", "1"}, "unknown value type"},
      {{"reg", "M", "set", "HKCU\\X", "V", "REG_SZ", "1"}, "is not under \\REGISTRY\\"},
      {{"reg", "M", "get", "HKLM\\X", "V", "extra"}, "reg get takes KEY VALUE"},
  };
  // Each row is copied, so its "M" can be overwritten with the real path while the table stays as
  // written.
  for (auto c : cases) {
    c.args[1] = machine();
    RunResult r = RunNtsim(c.args);
    EXPECT_EQ(r.exitStatus, 1) << c.message;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

// A folder that is not there must give the same message whichever command is used.
TEST_F(Cli, MissingMachineFolderIsAClearError) {
  for (const char* cmd : {"boot", "show", "run", "reg", "fault"}) {
    std::vector<std::string> args = {cmd, dir_ / "absent"};
    // run, reg and fault get a complete set of arguments, so that the missing folder is the one
    // thing wrong with the call. With too few, a usage error could come first and hide the message
    // under test.
    if (std::string(cmd) == "run") args.insert(args.end(), {"--", "zelprobe"});
    if (std::string(cmd) == "reg") args.insert(args.end(), {"get", "HKLM\\X", "V"});
    if (std::string(cmd) == "fault") args.push_back("clear");
    RunResult r = RunNtsim(args);
    EXPECT_EQ(r.exitStatus, 1) << cmd;
    EXPECT_TRUE(Contains(r.err, "does not exist")) << cmd << ": " << r.err;
  }
}

// A new machine's BootExecute names autocheck, which the machine does not have. Skipping the entry
// is not a failure: the boot ends with status 0 and Windows starts.
TEST_F(Cli, BootWithoutTheProgramSkipsAutocheckAndWindowsStarts) {
  RunResult r = RunNtsim({"boot", machine()});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "skipping autocheck: not on this machine\nWindows goes on starting\n");
  // The events are numbered from 1 and matched as one run of lines, so an extra event between
  // start and end would fail this check too.
  std::string events = zeltest::ReadHostText(dir_ / "m/logs/events.log");
  EXPECT_TRUE(Contains(events, "1 boot start\n2 boot skip autocheck\n3 boot windows starting\n")) << events;

  // No BootExecute at all: nothing to run.
  ASSERT_EQ(RunNtsim({"reg", machine(), "delete", kSessionManager, "BootExecute"}).exitStatus, 0);
  RunResult none = RunNtsim({"boot", machine()});
  EXPECT_EQ(none.exitStatus, 0);
  EXPECT_EQ(none.out, "BootExecute is not set\nWindows goes on starting\n");
}

// Covers input that must be refused before a program starts: a bad key script and a damaged disk
// image.
TEST_F(Cli, BadKeysAndBadImagesStopBeforeAnythingRuns) {
  // The first key name is valid and the second is not. Empty output shows that the whole script is
  // checked before the boot begins, not key by key as it is used.
  RunResult keys = RunNtsim({"boot", machine(), "--keys", "Enter Entr"});
  EXPECT_EQ(keys.exitStatus, 1);
  EXPECT_TRUE(Contains(keys.err, "unknown key name 'Entr'")) << keys.err;
  EXPECT_EQ(keys.out, "");

  // Cuts the 64 MiB image to 40 MiB, which is 81920 sectors. Partition 1 ends at sector 67584 and
  // still fits, but partition 2 runs to sector 131072, so the table promises more than the file
  // holds.
  ASSERT_EQ(::truncate((dir_ / "m/disks/PHYSICALDRIVE0.img").c_str(), 40 << 20), 0);
  for (const char* cmd : {"boot", "show"}) {
    RunResult r = RunNtsim({cmd, machine()});
    EXPECT_EQ(r.exitStatus, 1) << cmd;
    EXPECT_TRUE(Contains(r.err, "shorter than its partition table says")) << r.err;
  }
}

// Follows faults.txt through two adds, a refused add and a clear.
TEST_F(Cli, FaultRulesAreAddedAndCleared) {
  RunResult add = RunNtsim({"fault", machine(), "add", "write", "\\??\\E:\\BackupData.001.xbk", "nth=3", "status=STATUS_DISK_FULL"});
  ASSERT_EQ(add.exitStatus, 0) << add.err;
  // The status is given as a number here, and the file below holds its name: 0xC0000022 is written
  // as STATUS_ACCESS_DENIED.
  ASSERT_EQ(RunNtsim({"fault", machine(), "add", "shutdown", "*", "status=0xC0000022"}).exitStatus, 0);
  // Rules stand one to a line in the order they were added.
  EXPECT_EQ(zeltest::ReadHostText(dir_ / "m/faults.txt"),
            "write \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_DISK_FULL\n"
            "shutdown * status=STATUS_ACCESS_DENIED\n");
  // nth= says when the rule applies, but nothing says what should then happen, so the rule is
  // refused.
  RunResult bad = RunNtsim({"fault", machine(), "add", "write", "*", "nth=3"});
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_TRUE(Contains(bad.err, "needs status= or short=")) << bad.err;
  RunResult show = RunNtsim({"show", machine()});
  EXPECT_TRUE(Contains(show.out, "faults:\n  write \\??\\E:\\BackupData.001.xbk nth=3")) << show.out;
  ASSERT_EQ(RunNtsim({"fault", machine(), "clear"}).exitStatus, 0);
  EXPECT_EQ(zeltest::ReadHostText(dir_ / "m/faults.txt"), "");
}

// Looks for fragments, so other lines in the output do not matter. The numbers belong together: 64
// MiB is 131072 sectors of 512 bytes, partition 1 ends at 2048 + 65536 = 67584 where partition 2
// starts, and 63488 sectors remain. One cylinder is 255 * 63 = 16065 sectors, and 131072 / 16065
// rounds down to 8.
TEST_F(Cli, ShowListsDisksVolumesRegistryAndLogs) {
  RunResult r = RunNtsim({"show", machine()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  for (const char* part : {"PHYSICALDRIVE0: 64.0 MiB, 131072 sectors, geometry 8/255/63",
                           "partition 1: start 2048, 65536 sectors (32.0 MiB), type 0x07, active -> C:",
                           "partition 2: start 67584, 63488 sectors (31.0 MiB), type 0x0C -> D:",
                           "PHYSICALDRIVE1: 64.0 MiB", "E: disk 1 partition 1, label \"BACKUP\", NTFS",
                           "Session Manager\\BootExecute REG_MULTI_SZ \"autocheck autochk *\"", "power: none",
                           "screen log (last 10 lines):"})
    EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
}

// Boots the same machine twice with a different second entry. The program name is matched without
// regard to case, while the output keeps the entry's own spelling.
TEST_F(Cli, BootRunsTheEntryWhoseProgramTheMachineHas) {
  struct {
    const char* entry;
    // 0 when Windows goes on starting, 10 when the program asked for a restart. The same outcome
    // is written to power.txt.
    int exitStatus;
    const char* ending;
    const char* power;
  } cases[] = {
      {"zelprobe end", 0, "Windows goes on starting\n", "none"},
      {"ZELPROBE reboot", 10, "ZELPROBE asked for a restart\n", "reboot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // autocheck stays in front, so each boot must also get past a skipped entry before it reaches
    // the program.
    ASSERT_EQ(RunNtsim({"reg", machine(), "set", kSessionManager, "BootExecute", "REG_MULTI_SZ", "autocheck autochk *", c.entry})
                  .exitStatus,
              0);
    RunResult r = RunNtsim({"boot", machine(), "--keys", "Enter"});
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    std::string expected = std::string("skipping autocheck: not on this machine\nzelprobe sees: ") + c.entry + "\n" + c.ending;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(zeltest::ReadHostText(dir_ / "m/power.txt"), std::string(c.power) + "\n");
  }
  EXPECT_TRUE(Contains(zeltest::ReadHostText(dir_ / "m/logs/screen.log"), "zelprobe sees: ZELPROBE reboot"));
}

// The way the program ends decides the tool's status: 0 for a normal end, 10 for a restart, 30 for
// a trap. They stay apart from 1, which the tool uses for its own errors, as in the missing
// program below.
TEST_F(Cli, RunPassesTheProgramsEnding) {
  struct {
    std::vector<std::string> program;
    int exitStatus;
  } cases[] = {{{"zelprobe", "end"}, 0}, {{"zelprobe", "reboot"}, 10}, {{"zelprobe", "trap"}, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program[1]);
    std::vector<std::string> args = {"run", machine(), "--"};
    args.insert(args.end(), c.program.begin(), c.program.end());
    RunResult r = RunNtsim(args);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    EXPECT_TRUE(Contains(r.out, "zelprobe sees: zelprobe " + c.program[1] + "\n")) << r.out;
  }
  RunResult missing = RunNtsim({"run", machine(), "--", "nosuchprogram"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_TRUE(Contains(missing.err, "nosuchprogram is not on this machine")) << missing.err;
}

TEST_F(Cli, Win32RunsAProgramWithTheMachineNamedAndPassesItsStatus) {
  // The variable is expanded by the child shell, not by this test, so the output proves that the
  // program's environment names the machine. Status 3 must come back unchanged.
  RunResult r = RunNtsim({"win32", machine(), "--", "/bin/sh", "-c", "echo \"$ZELSIM_MACHINE\"; exit 3"});
  EXPECT_EQ(r.exitStatus, 3) << r.err;
  // The program is given the canonical path, so the expected text is made canonical too. Otherwise
  // the comparison would fail where the scratch folder is reached through a symbolic link.
  EXPECT_EQ(r.out, std::filesystem::canonical(machine()).string() + "\n");
  struct {
    std::vector<std::string> args;
    const char* message;
  } errors[] = {
      {{"win32", machine()}, "win32 needs -- PROGRAM"},
      {{"win32", "--", "/bin/true"}, "a machine folder is needed"},
      {{"win32", machine(), "--", "nosuchprogram"}, "nosuchprogram is not on this machine"},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(e.message);
    RunResult bad = RunNtsim(e.args);
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_TRUE(Contains(bad.err, e.message)) << bad.err;
  }
}

// The same program waits for a key with a script that has one, with no script and with an empty
// script.
TEST_F(Cli, KeyScriptsReachTheProgramAndRunningOutEndsIt) {
  RunResult keyed = RunNtsim({"run", machine(), "--keys", "Enter", "--", "zelprobe", "key"});
  EXPECT_EQ(keyed.exitStatus, 0) << keyed.err;
  // Enter arrives as scan code 0x1C. The program prints it with eight digits, the event log with
  // two.
  EXPECT_TRUE(Contains(keyed.out, "zelprobe key 0x0000001C\n")) << keyed.out;
  EXPECT_TRUE(Contains(zeltest::ReadHostText(dir_ / "m/logs/events.log"), " key make 0x1C")) << "event log";

  // No --keys and no terminal on standard input: the first wait for a key ends the run.
  for (auto keys : {std::vector<std::string>{}, std::vector<std::string>{"--keys", ""}}) {
    std::vector<std::string> args = {"run", machine()};
    // Options for the tool must come before "--", since what follows it belongs to the program.
    args.insert(args.end(), keys.begin(), keys.end());
    args.insert(args.end(), {"--", "zelprobe", "key"});
    RunResult r = RunNtsim(args);
    // 20 tells a run that ended for want of keys from a normal end (0) and from an error of the
    // tool (1).
    EXPECT_EQ(r.exitStatus, 20) << r.err;
    // The pattern includes "0x" because the program also echoes its command line, which contains
    // "zelprobe key" even when no key arrived.
    EXPECT_FALSE(Contains(r.out, "zelprobe key 0x")) << r.out;
  }
}

// Both runs end with status 0, so the exit status cannot tell them apart. What differs is the
// status the program prints, which is zero only with --rescue.
TEST_F(Cli, OnlyARescueStartHasTheConsoleDriver) {
  RunResult rescue = RunNtsim({"run", machine(), "--rescue", "--", "zelprobe", "conio"});
  EXPECT_EQ(rescue.exitStatus, 0) << rescue.err;
  EXPECT_TRUE(Contains(rescue.out, "zelprobe conio 0x00000000\n")) << rescue.out;
  RunResult normal = RunNtsim({"run", machine(), "--", "zelprobe", "conio"});
  EXPECT_EQ(normal.exitStatus, 0) << normal.err;
  EXPECT_FALSE(Contains(normal.out, "zelprobe conio 0x00000000")) << normal.out;
}


}  // namespace
