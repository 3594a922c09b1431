// Rescue starts over backup discs (`ntsim boot --rescue`): the search on a CD-ROM drive with the
// first disc of a set, another disc, the rescue disc or no disc in it, R after the disc was
// changed, and a restore that reads its set from two discs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ntsim/machine/disc.h"
#include "tests/disc/disc_test_util.h"
#include "tests/restore/restore_scripts.h"
#include "tests/support/text.h"

namespace restoretest {
namespace {

constexpr uint64_t kGOffset = 2048ull * 512;
constexpr uint64_t kGBytes = 135ull << 20;  // more than one disc holds

const std::string kOnePrompt = "Press Enter to continue, Esc - abort, R - retry search\n";
const std::string kNotOnThisCd = "WARNING: The first backup file was not found on this CD.\n";
const std::string kAskForDisc1 =
    "The first backup file was not found on this CD.\nPlease insert disk 1 into your drive\n"
    "Press Esc to exit or any other key to try again.\n";
const std::string kLooking = "Looking for backup files, please wait...\n";
const std::string kOnCd = "F: (CD)    BackupData.001.xbk \n\n";
const std::string kOnE = "E: (HDD)   BackupData.001.xbk \n\n";
const std::string kBoth =
    "1   E: (HDD)   BackupData.001.xbk \n2   F: (CD)    BackupData.001.xbk \n\n"
    "Please enter backup set number (1 - 2), Esc - abort, R - retry search:\n";
const std::string kRemoveDisc = "Please, remove disk from the CD/DVD drive\nPress any key to reboot system\n";

// The default machine with G:, a partition of incompressible bytes on disk 2, and three discs
// for the recorder F:: a CD-R for the rescue disc and two DVD-R of 128 MiB for the set of G:.
class DiscSets {
 public:
  // With rescueDisc, first a backup of D: to E: that records the rescue disc (disc 1).
  explicit DiscSets(bool rescueDisc)
      : m_(disctest::Description("disc F: kind=CD-R\ndisc F: kind=DVD-R sectors=0x10000\n"
                                 "disc F: kind=DVD-R sectors=0x10000\n",
                                 "disk 2 size=136MiB fill=no\npartition 2 start=2048 size=rest type=0x07 primary\n"
                                 "volume G: disk=2 partition=1 label=RANDOM\n")),
        original_(zeltest::Pattern(kGBytes, 5)) {
    WriteG(original_);
    if (rescueDisc) {
      Job job;
      job.logicalDrives = {u"D:\\"};
      job.rescue = 1;
      job.rescueDrive = u"F:\\";
      m_.Schedule(job);
      Expect(m_.Boot("Enter Enter Enter Enter"), "Rescue disk creation completed\n");
    }
    Job job;
    job.logicalDrives = {u"G:\\"};
    job.drive = u"F:\\";
    m_.Schedule(job, "F:");
    // Disc 2 first; no read-back; disc 3 when the program asks for the next one.
    Expect(m_.Boot("Disc:F:2 Enter N Disc:F:3 Enter Enter"), "Please, insert next disk (CD 2)\n");
  }

  ScratchMachine& M() { return m_; }
  const std::vector<uint8_t>& Original() const { return original_; }

  void WriteG(const std::vector<uint8_t>& bytes) {
    std::fstream disk(m_.Dir() + "/disks/PHYSICALDRIVE2.img", std::ios::in | std::ios::out | std::ios::binary);
    disk.seekp(static_cast<std::streamoff>(kGOffset));
    disk.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!disk.good()) throw std::runtime_error("cannot write G: of " + m_.Dir());
  }

  // Puts a disc of F: in ("1".."3", or "none") as the user would before the start.
  void PutIn(const std::string& disc) {
    std::string error;
    if (!ntsim::ChangeDisc(*m_.Open(), 'F', disc, error)) throw std::runtime_error(error);
  }

  // E:'s set in place, or moved off the machine.
  void SetOnE(bool present) {
    const std::string onE = m_.HostPath('E', "BackupData.001.xbk"), aside = m_.Dir() + "/aside.xbk";
    if (present != std::filesystem::exists(onE)) std::filesystem::rename(present ? aside : onE, present ? onE : aside);
  }

  // A rescue start: its exit status and the screen of that run alone.
  std::pair<int, std::string> Rescue(const std::string& keys) {
    const size_t before = m_.Screen().size();
    const RunResult r = m_.Boot(keys, {.rescue = true});
    return {r.exitStatus, m_.Screen().substr(before)};
  }

 private:
  void Expect(const RunResult& r, const std::string& shown) {
    if (r.exitStatus != 0 || m_.Screen().find(shown) == std::string::npos)
      throw std::runtime_error("the discs were not recorded: " + r.out);
  }

  ScratchMachine m_;
  std::vector<uint8_t> original_;
};

TEST(RescueSearchOnCd, WhatTheSearchFindsOnTheDiscInTheDrive) {
  const struct {
    const char* name;
    const char* disc;  // in F: at the start: 1 the rescue disc, 2 and 3 the set of G:
    bool setOnE;
    const char* keys;
    std::vector<std::string> shown;
    size_t warnings;  // times the list says the first file is not on this CD
  } cases[] = {
      {"the first disc of the set", "2", false, "Esc Enter", {kLooking + kOnCd + kOnePrompt, "\nRestore aborted\n"}, 0},
      {"the second disc asks for the first", "3", false, "Esc Enter", {kLooking + kAskForDisc1 + "Restore aborted\n"}, 0},
      {"an empty drive asks for the first disc", "none", false, "Esc Enter", {kLooking + kAskForDisc1}, 0},
      {"the rescue disc holds the marker", "1", false, "Esc Enter",
       {kLooking + "No backup files found. Press Esc to exit or any other key to try again.\nRestore aborted\n"}, 0},
      {"any key after disc 1 was put in", "3", false, "Disc:F:2 x Esc Enter",
       {kAskForDisc1 + kLooking + kOnCd + kOnePrompt}, 0},
      {"R after disc 1 was put in", "3", true, "Disc:F:2 r Esc Enter",
       {kNotOnThisCd + kOnE + kOnePrompt + "\n" + kLooking + kBoth, ">   \r\nRestore aborted\n"}, 1},
      {"R after the disc was taken out", "2", true, "Disc:F:none r Esc Enter",
       {kBoth, ">   \r\n" + kLooking + kNotOnThisCd + kOnE + kOnePrompt}, 1},
      {"the marker once seen stays seen", "1", true, "Disc:F:3 r Esc Enter",
       {kLooking + kOnE + kOnePrompt + "\n" + kLooking + kOnE + kOnePrompt}, 0},
      {"the set on the disc chosen", "2", true, "2 Enter Esc Enter",
       {kBoth, ">2   \rRestoring from F:\\BackupData.001.xbk\nPartition restore\n",
        "G: (RANDOM, 135.0M) -> G: (RANDOM, 135.0M)\n", "Restore failed\n"}, 0},
  };
  DiscSets sets(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sets.PutIn(c.disc);
    sets.SetOnE(c.setOnE);
    const auto [status, screen] = sets.Rescue(c.keys);
    EXPECT_EQ(status, 10);
    ExpectInOrder(screen, c.shown);
    EXPECT_EQ(zeltest::Occurrences(screen, kNotOnThisCd), c.warnings) << screen;
    EXPECT_NE(screen.find(kRemoveDisc), std::string::npos);
  }
}

// The set of G: read from its two discs onto G:, with the second disc put in at the prompt.
TEST(RescueRestoreFromCd, TheSetComesBackFromTwoDiscs) {
  const struct {
    const char* name;
    const char* atThePrompt;
    std::vector<std::string> shown;
    bool completed;
  } cases[] = {
      {"disc 2 put in", "Disc:F:3 Enter", {"Insert disk # 2 and press ENTER to continue (or ESC to abort restore)\n"}, true},
      {"disc 1 left in first", "Enter Disc:F:3 Enter",
       {"Insert disk # 2 and press ENTER to continue (or ESC to abort restore)\n",
        "WARNING: Wrong disk (disk with \"F:\\BackupData.002.xbn\" file expected).",
        "Insert disk # 2 and press ENTER to continue (or ESC to abort restore)\n"},
       true},
      {"Esc at the prompt", "Esc", {"Insert disk # 2", "ERROR: User canceled backup/restore.\n"}, false},
  };
  DiscSets sets(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sets.WriteG(std::vector<uint8_t>(kGBytes, 0));
    sets.PutIn("2");
    const size_t eventsBefore = sets.M().Events().size();
    const auto [status, screen] = sets.Rescue(std::string("Enter Enter ") + c.atThePrompt + " Enter");
    EXPECT_EQ(status, 10);
    ExpectInOrder(screen, {kOnCd, "Restoring from F:\\BackupData.001.xbk\n", "G: (RANDOM, 135.0M) -> G: (RANDOM, 135.0M)\n",
                           "Preparing to restore...\n"});
    ExpectInOrder(screen, c.shown);
    EXPECT_EQ(screen.find("Restore completed successfully.") != std::string::npos, c.completed) << screen;
    EXPECT_NE(screen.find(kRemoveDisc), std::string::npos);
    if (c.completed) {
      EXPECT_TRUE(DiskBytes(sets.M(), 2, kGOffset, kGBytes) == sets.Original());
    }
    // The drive that holds the set is never locked nor dismounted.
    const std::vector<std::string> events = sets.M().Events();
    const std::vector<std::string> run(events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end());
    EXPECT_EQ(backuptest::CountEvents(run, {"fsctl", "\\??\\F: 0x90018"}), 0);
    EXPECT_EQ(backuptest::CountEvents(run, {"fsctl", "\\??\\F: 0x90020"}), 0);
    EXPECT_EQ(backuptest::CountEvents(run, {"fsctl", "\\??\\G: 0x90020"}), 1);
  }
}

}  // namespace
}  // namespace restoretest
