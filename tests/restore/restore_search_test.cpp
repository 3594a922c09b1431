// The backup-set search of a rescue start (`ntsim boot --rescue`): which first volume files it
// lists, and the keys of its prompts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/restore/restore_scripts.h"

namespace restoretest {
namespace {

using backuptest::Job;
using backuptest::ScratchMachine;

// Shown when the search finds one set; with more, the user is asked for a number instead.
const std::string kOnePrompt = "Press Enter to continue, Esc - abort, R - retry search\n";
const std::string kNotOnThisCd = "WARNING: The first backup file was not found on this CD.\n";
const std::string kInvalid = "\nInvalid value\n";

// A machine whose E: holds a backup of C:, and copies of it under other names.
class RescueMachine {
 public:
  // Throws on a failed backup, since gtest's fatal assertions cannot be used in a constructor. The
  // copies are made on the host after the backup, so each is the same archive under another name.
  explicit RescueMachine(const std::vector<std::pair<char, std::string>>& copies = {}) : m_(kTwinMachine) {
    Job job;
    job.logicalDrives = {u"C:\\"};
    m_.Schedule(job);
    const RunResult backup = m_.Boot("Enter Enter");
    if (backup.exitStatus != 0) throw std::runtime_error("backup failed: " + backup.out);
    for (const auto& [letter, name] : copies)
      std::filesystem::copy_file(m_.HostPath('E', "BackupData.001.xbk"), m_.HostPath(letter, name));
  }

  // The content is no archive, so such a file serves where the name alone should decide.
  void Put(char letter, const std::string& name) { std::ofstream(m_.HostPath(letter, name)) << "x\r\n"; }

  // The rescue run's exit status and screen.
  std::pair<int, std::string> Boot(const std::string& keys) {
    const size_t before = m_.Screen().size();
    const RunResult r = m_.Boot(keys, {.rescue = true});
    return {r.exitStatus, m_.Screen().substr(before)};
  }

 private:
  ScratchMachine m_;
};

TEST(RescueSearch, OneSetOnAHardDiskIsTakenByAnyKey) {
  RescueMachine m;
  // Here x takes the one set, Esc leaves the restore dialog and Enter answers the reboot prompt.
  const auto [status, screen] = m.Boot("x Esc Enter");
  EXPECT_EQ(status, 10);
  // No !rescue.txt was put on this machine, hence the warning about the CD.
  ExpectInOrder(screen, {"Restore mode\n\n", "Looking for backup files, please wait...\n", kNotOnThisCd,
                         "E: (HDD)   BackupData.001.xbk \n\n", kOnePrompt, "Restoring from E:\\BackupData.001.xbk\n",
                         "Partition restore\n", "Restore failed\n",
                         "\n\nPlease, remove disk from the CD/DVD drive\nPress any key to reboot system\n"});
}

TEST(RescueSearch, EscAndRetryAtTheOneSetPrompt) {
  RescueMachine m;
  const auto [status, screen] = m.Boot("r Esc Enter");
  EXPECT_EQ(status, 10);
  // The prompt stands twice because r must search again and come back to it; Esc there ends the
  // run before the archive is opened.
  ExpectInOrder(screen, {kOnePrompt, "\nLooking for backup files, please wait...\n", kOnePrompt, "\nRestore aborted\n"});
  EXPECT_EQ(screen.find("Restoring from"), std::string::npos);
}

TEST(RescueSearch, SeveralSetsAreChosenByNumber) {
  // Entries 0, 00 and 1 all choose the first set. The entry holds two characters: in "0 2 3" the
  // third key only redraws 02, which counts as 2. Backspace on an empty entry redraws it empty. An
  // empty entry, and 3 where two sets are listed, are refused as invalid, and another number is
  // read.
  const struct {
    const char* keys;
    std::vector<std::string> shown;
  } cases[] = {
      {"0 Enter", {">0   \r", "Restoring from C:\\Copy.001.XBK\n"}},
      {"1 Enter", {">1   \r", "Restoring from C:\\Copy.001.XBK\n"}},
      {"0 0 Enter", {">00   \r", "Restoring from C:\\Copy.001.XBK\n"}},
      {"2 Enter", {"Restoring from E:\\BackupData.001.xbk\n"}},
      {"0 2 3 Enter", {">02   \r>02   \r", "Restoring from E:\\BackupData.001.xbk\n"}},
      {"Backspace 3 Backspace 2 Enter", {">   \r>   \r>3   \r>   \r>2   \r", "Restoring from E:\\BackupData.001.xbk\n"}},
      {"Enter 2 Enter", {kInvalid, "Please enter backup set number (1 - 2)", "Restoring from E:\\BackupData.001.xbk\n"}},
      {"3 Enter 1 Enter", {kInvalid, "Restoring from C:\\Copy.001.XBK\n"}},
      {"r 2 Enter", {"\nLooking for backup files", "Restoring from E:\\BackupData.001.xbk\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    RescueMachine m({{'C', "Copy.001.XBK"}});
    // Neither a later volume nor another kind of file is a first volume file.
    m.Put('D', "Later.001.xbn");
    m.Put('D', "Notes.abk");
    // This marker file keeps the warning about the CD off the screen.
    m.Put('D', "!rescue.txt");
    const auto [status, screen] = m.Boot(std::string(c.keys) + " Esc Enter");
    EXPECT_EQ(status, 10);
    // The set on C: is numbered before the one on E:, and .XBK matches as .xbk does.
    ExpectInOrder(screen, {"1   C: (HDD)   Copy.001.XBK \n2   E: (HDD)   BackupData.001.xbk \n\n",
                           "Please enter backup set number (1 - 2), Esc - abort, R - retry search:\n"});
    // This search starts again at the top of the screen, so c.shown is ordered in itself but not
    // against the list above.
    ExpectInOrder(screen, c.shown);
    EXPECT_EQ(screen.find(kNotOnThisCd), std::string::npos) << "the rescue marker was seen";
    EXPECT_EQ(screen.find("Later"), std::string::npos);
  }
}

TEST(RescueSearch, TheListEndsAtTenSets) {
  std::vector<std::pair<char, std::string>> copies;
  // Twelve names, Set10 to Set21, pass the limit of ten on D: alone, so the backup on E: is not
  // reached.
  for (int n = 0; n < 12; ++n) copies.push_back({'D', "Set" + std::to_string(10 + n) + ".001.xbk"});
  RescueMachine m(copies);
  const auto [status, screen] = m.Boot("Esc Enter");
  EXPECT_EQ(status, 10);
  // Row 10 is matched without its file name, so the test does not depend on the order in which D:
  // lists its files.
  ExpectInOrder(screen, {"10   D: (HDD)   ", "Please enter backup set number (1 - 10), Esc - abort, R - retry search:\n",
                         ">   \r\nRestore aborted\n"});
  EXPECT_EQ(screen.find("11   "), std::string::npos);
  EXPECT_EQ(screen.find("E: (HDD)"), std::string::npos) << "no later drive is searched";
}

TEST(RescueSearch, NoSetWithTheRescueMarker) {
  ScratchMachine m(kTwinMachine);
  std::ofstream(m.HostPath('C', "!rescue.txt")) << "x\r\n";
  // No backup is made here. The x key searches again, Esc gives up and Enter answers the reboot
  // prompt; the repeated texts below need two separate searches.
  const RunResult r = m.Boot("x Esc Enter", {.rescue = true});
  EXPECT_EQ(r.exitStatus, 10);
  ExpectInOrder(m.Screen(), {"Looking for backup files, please wait...\n",
                             "No backup files found. Press Esc to exit or any other key to try again.\n",
                             "Looking for backup files, please wait...\n",
                             "No backup files found. Press Esc to exit or any other key to try again.\n",
                             "Restore aborted\n"});
}

}  // namespace
}  // namespace restoretest
