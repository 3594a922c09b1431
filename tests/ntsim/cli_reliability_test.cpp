// The machine's command line refuses what it cannot carry through: names its stores cannot
// read back, descriptions it cannot make whole, machines whose logs cannot be written. Every
// refusal exits with 1, says why, and leaves the machine or folder as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/ntsim/cli_util.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text.h"

namespace {

using zeltest::RunProgram;
using zeltest::RunResult;

using ntsimtest::kSessionManager;
using zeltest::RunNtsim;

// ---- the store writers ------------------------------------------------------------------

struct StoreCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  std::vector<std::string> args;  // after "ntsim", with DIR for the machine
  std::string error;              // part of the message
};

class StoreWriters : public ::testing::TestWithParam<StoreCase> {};

// Builds a fresh machine, records its two text stores, runs one bad command and expects the stores
// to be unchanged byte for byte. Both are compared in all cases, so a refused registry command may
// not disturb the faults either.
TEST_P(StoreWriters, RefuseWhatTheirReaderCannotReadBack) {
  const StoreCase& c = GetParam();
  zeltest::ScratchFolder dir;
  const std::string m = dir / "m";
  ASSERT_EQ(RunNtsim({"create", m}).exitStatus, 0);
  const std::string registry = zeltest::ReadHostText(m + "/registry.txt");
  const std::string faults = zeltest::ReadHostText(m + "/faults.txt");
  // The parameter is const, so the placeholder is filled in on a copy. It is replaced just where
  // it is a whole argument.
  std::vector<std::string> args = c.args;
  for (auto& a : args)
    if (a == "DIR") a = m;
  const RunResult r = RunNtsim(args);
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  // The fragments "a\\nb" and "a\\rb" in the table are a backslash and a letter: the message must
  // show the control character in escaped form, not print it raw.
  EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  EXPECT_EQ(zeltest::ReadHostText(m + "/registry.txt"), registry);
  EXPECT_EQ(zeltest::ReadHostText(m + "/faults.txt"), faults);
  // The machine still opens for every command.
  EXPECT_EQ(RunNtsim({"reg", m, "get", kSessionManager, "BootExecute"}).exitStatus, 0);
  EXPECT_EQ(RunNtsim({"show", m}).exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoreWriters,
    ::testing::Values(
        StoreCase{"LineFeedInKey", {"reg", "DIR", "set", "HKLM\\SOFTWARE\\a\nb", "v", "REG_SZ", "x"}, "a\\nb"},
        StoreCase{"LineFeedInValueName", {"reg", "DIR", "set", kSessionManager, "a\nb", "REG_SZ", "x"}, "a\\nb"},
        StoreCase{"CarriageReturnInValueName", {"reg", "DIR", "set", kSessionManager, "a\rb", "REG_SZ", "x"}, "a\\rb"},
        StoreCase{"LineFeedInFaultPath",
                  {"fault", "DIR", "add", "open", "\\??\\C:\\a\nb", "status=STATUS_ACCESS_DENIED"},
                  "holds a line break"}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// ---- creation -----------------------------------------------------------------------------

const std::string kDisk = "disk 0 size=8MiB\npartition 0 size=rest type=0x07\nvolume C: disk=0 partition=1\n";

struct CreateCase {
  const char* name;
  std::string description;  // IMAGES stands for a folder beside the machine
  std::string error;
};

class Create : public ::testing::TestWithParam<CreateCase> {};

// Gives the tool a description with one mistake and expects nothing on disk afterwards, even when
// the mistake stands on the last line. Creating a machine at the same path must then succeed.
TEST_P(Create, ChecksEverythingBeforeItWrites) {
  const CreateCase& c = GetParam();
  zeltest::ScratchFolder dir;
  std::string description = c.description;
  // Replaces all occurrences, as one row names the folder twice; 6 is the length of "IMAGES". The
  // loop ends because the inserted path does not contain that word.
  for (size_t at; (at = description.find("IMAGES")) != std::string::npos;) description.replace(at, 6, dir.path());
  // The description lies beside the machine, not inside it, since the machine's folder must not
  // exist yet.
  zeltest::WriteHostFile(dir / "d.txt", description);
  const std::string m = dir / "m";
  const RunResult r = RunNtsim({"create", m, "--from", dir / "d.txt"});
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(m));
  // Images are placed outside the machine's folder, so the check on that folder would not notice
  // one left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "shared.img"));
  // Nothing stands in the way of the next creation.
  zeltest::WriteHostFile(dir / "good.txt", kDisk);
  const RunResult again = RunNtsim({"create", m, "--from", dir / "good.txt"});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Create,
    ::testing::Values(
        // The primary starts on the extended partition's boot record.
        CreateCase{"PrimaryInsideExtended",
                   "disk 0 size=64MiB\npartition 0 start=2048 size=32MiB type=0x05 extended\n"
                   "partition 0 start=2048 size=1MiB type=0x07 primary\n",
                   "line 3: partition overlaps another partition or table"},
        CreateCase{"PrimaryLaterInsideExtended",
                   "disk 0 size=64MiB\npartition 0 start=2048 size=32MiB type=0x05 extended\n"
                   "partition 0 start=4096 size=1MiB type=0x07 primary\n",
                   "line 3: partition overlaps another partition or table"},
        CreateCase{"FileAtTheRoot", kDisk + "file C:\\ \"hi\"\n", "line 4: path 'C:\\' must name a file"},
        CreateCase{"FileWithTrailingBackslash", kDisk + "file C:\\foo\\ \"hi\"\n", "line 4: path 'C:\\foo\\' must name a file"},
        CreateCase{"FileWhereAFolderIs", kDisk + "folder C:\\x\nfile C:\\X \"hi\"\n", "line 5: 'C:\\X' clashes"},
        CreateCase{"FolderBelowAFile", kDisk + "file C:\\x \"hi\"\nfolder C:\\x\\y\n", "line 5: 'C:\\x\\y' clashes"},
        CreateCase{"ImageInAMissingFolder",
                   "disk 0 size=8MiB image=IMAGES/missing/d0.img\npartition 0 size=rest type=0x07\n",
                   "does not exist"},
        CreateCase{"TwoDisksOneImage",
                   "disk 0 size=8MiB image=IMAGES/shared.img\ndisk 1 size=8MiB image=IMAGES/shared.img\n",
                   "name one image"},
        CreateCase{"NulByte", kDisk + std::string("vol\0ume D: ramdisk size=1MiB\n", 30),
                   "line 4: a NUL byte (shown as \\0) cannot stand in a description: vol\\0ume D: ramdisk size=1MiB"}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// ---- logs and power state -----------------------------------------------------------------

enum class Spoil { LogsAFile, PowerAFolder, ReadOnlyForAUser };

struct LogCase {
  const char* name;
  Spoil spoil;
  std::string error;
};

class UnwritableMachine : public ::testing::TestWithParam<LogCase> {};

// Takes the write bits from owner, group and others, or gives the owner's back, for a whole tree.
// Returning the owner's bit is enough for the owner to change or delete the tree again.
void SetWritable(const std::filesystem::path& root, bool writable) {
  using std::filesystem::perms;
  const perms write = writable ? perms::owner_write : perms::owner_write | perms::group_write | perms::others_write;
  // Adding or removing touches just the named bits. The read and search bits stay, so the walk
  // below still works after the root has lost its write bit.
  const auto how = writable ? std::filesystem::perm_options::add : std::filesystem::perm_options::remove;
  std::filesystem::permissions(root, write, how);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    std::filesystem::permissions(entry.path(), write, how);
}

// Creates a sound machine, spoils one thing in it and boots it. The boot has to stop with a
// message instead of running on without a place for its records.
TEST_P(UnwritableMachine, BootFailsBeforeTheProgramStarts) {
  const LogCase& c = GetParam();
  zeltest::ScratchFolder dir;
  const std::string m = dir / "m";
  ASSERT_EQ(RunNtsim({"create", m}).exitStatus, 0);
  // Kept as a full command line with the program path, so that another command can be put in front
  // of it below.
  std::vector<std::string> boot = {zeltest::NtsimPath(), "boot", m, "--keys", ""};
  switch (c.spoil) {
    case Spoil::LogsAFile:
      // The folder has to go before a file can take its name. A file in that place blocks the logs
      // for root as well, which permissions would not.
      std::filesystem::remove_all(m + "/logs");
      zeltest::WriteHostFile(m + "/logs", "not a folder");
      break;
    case Spoil::PowerAFolder:
      // A directory cannot be opened for writing as a file, whatever the user's rights.
      std::filesystem::remove(m + "/power.txt");
      std::filesystem::create_directory(m + "/power.txt");
      break;
    case Spoil::ReadOnlyForAUser:
      // The scratch folder is set to 0755 next so that another user can reach the machine but not
      // write beside it. As root, setpriv is put first and runs the boot as user 65534 without
      // extra groups; any other user is already held back by the missing write bits.
      SetWritable(m, false);
      ::chmod(dir.path().c_str(), 0755);
      // CI runs as root, whom no permission stops: the boot runs as an unprivileged user.
      if (::geteuid() == 0) boot.insert(boot.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      break;
  }
  const RunResult r = RunProgram(boot);
  // Restored right after the run and before the checks, so that the tree can be deleted whatever
  // they find.
  if (c.spoil == Spoil::ReadOnlyForAUser) SetWritable(m, true);
  EXPECT_EQ(r.exitStatus, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  // The exit status alone would not show how far the boot came; the missing line shows that it
  // never got to the point of carrying on.
  EXPECT_EQ(r.out.find("Windows goes on starting"), std::string::npos) << r.out;
}

// The power row asks for a longer message, because "cannot be written" alone would also match a
// complaint about the logs.
INSTANTIATE_TEST_SUITE_P(
    Table, UnwritableMachine,
    ::testing::Values(LogCase{"LogsIsAFile", Spoil::LogsAFile, "cannot be written"},
                      LogCase{"PowerStateIsAFolder", Spoil::PowerAFolder, "the power state cannot be written"},
                      LogCase{"ReadOnlyFolder", Spoil::ReadOnlyForAUser, "cannot be written"}),
    [](const ::testing::TestParamInfo<LogCase>& info) { return std::string(info.param.name); });

}  // namespace
