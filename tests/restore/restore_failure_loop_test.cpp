// Failure loops over a scheduled partition restore of C: onto D:: the Nth heap allocation fails
// (every N until the run makes fewer), or a write to the target fails. No run may crash, leave
// restore mode other than through the reboot ending, or report success over a target that is not
// whole; a run that fails before restore mode ends through the continue ending with the target
// untouched.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ntsim/machine/machine.h"
#include "tests/restore/restore_scripts.h"

namespace restoretest {
namespace {

using backuptest::Job;
using backuptest::ScratchMachine;
using backuptest::FindEvent;

constexpr int kMostAllocations = 5000;  // a loop never runs away
constexpr uint64_t kPartitionBytes = 4ull << 20;
constexpr uint64_t kCOffset = 2048 * 512;
constexpr uint64_t kDOffset = kCOffset + kPartitionBytes;
const char kSucceeded[] = "Restore completed successfully.";
const char kRebootLine[] = "Press any key to reboot system\n";
const char kContinueLines[] = "Please, remove disk from the recorder\nPress any key to continue loading system\n";

const char kSmallMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=16MiB\n"
    "partition 0 start=2048 size=4MiB type=0x07 primary active\n"
    "partition 0 size=4MiB type=0x07 primary\n"
    "disk 1 size=64MiB\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume D: disk=0 partition=2 label=SPARE\n"
    "volume E: disk=1 partition=1 label=BACKUP\n";

class RestoreLoop {
 public:
  RestoreLoop() : m_(kSmallMachine) {
    Job job;
    job.logicalDrives = {u"C:\\"};
    m_.Schedule(job);
    const RunResult backup = m_.Boot("Enter Enter");
    if (backup.exitStatus != 0) throw std::runtime_error("backup failed: " + backup.out);
  }

  struct Run {
    int exitStatus;
    std::string screen;
    std::vector<std::string> events;
    bool targetWhole;
    bool targetUntouched;  // D: still as cleared before the run
  };

  // One restore with this fault rule alone, onto a D: that starts out cleared.
  Run RestoreWith(const std::string& rule) {
    const std::string image = m_.Dir() + "/disks/PHYSICALDRIVE0.img";
    std::fstream disk(image, std::ios::in | std::ios::out | std::ios::binary);
    disk.seekp(static_cast<std::streamoff>(kDOffset));
    const std::string zeros(kPartitionBytes, '\0');
    disk.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    disk.close();
    if (!disk) throw std::runtime_error("cannot clear D: in " + image);
    std::string error;
    auto machine = m_.Open();
    ntsim::FaultRule parsed;
    if (!machine || !ntsim::ParseFaultRule(rule, parsed, error) || !machine->SetFaults({parsed}, error))
      throw std::runtime_error("fault rule: " + error);
    const size_t screenBefore = m_.Screen().size();
    const size_t eventsBefore = m_.Events().size();
    Job job = PartitionRestore();
    job.mappings = {{u"C:", u"D:"}};
    m_.Schedule(job, "");
    // A refused commit leaves the dialog through Esc.
    const RunResult r = m_.Boot("Enter Enter Esc Enter");
    std::vector<std::string> events = m_.Events();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(eventsBefore));
    const std::vector<uint8_t> target = DiskBytes(m_, 0, kDOffset, kPartitionBytes);
    return {r.exitStatus, m_.Screen().substr(screenBefore), events,
            DiskBytes(m_, 0, kCOffset, kPartitionBytes) == target,
            target == std::vector<uint8_t>(kPartitionBytes, 0)};
  }

 private:
  ScratchMachine m_;
};

using zeltest::EndsWith;

// A start-up that fails before restore mode takes the continue ending (status 0, Windows goes
// on starting): without a word or a prompt while the script is not loaded yet, with the continue
// prompt after that; no restore has begun and the target is as it was.
void ExpectStartUpEnding(const RestoreLoop::Run& r) {
  EXPECT_EQ(r.exitStatus, 0) << "no reboot before restore mode";
  EXPECT_TRUE(r.screen.empty() || EndsWith(r.screen, kContinueLines)) << "a start-up ending";
  EXPECT_EQ(r.screen.find("Restor"), std::string::npos);
  EXPECT_EQ(FindEvent(r.events, {"write \\??\\D:"}), -1);
  EXPECT_TRUE(r.targetUntouched);
}

// Returns whether the run reached restore mode.
bool ExpectRebootEndingWithoutFalseSuccess(const RestoreLoop::Run& r) {
  SCOPED_TRACE("exit " + std::to_string(r.exitStatus) + "\nscreen:\n" + r.screen);
  const bool restoreMode = r.screen.find("Restore mode\n") != std::string::npos;
  if (restoreMode) {
    EXPECT_EQ(r.exitStatus, 10);
    EXPECT_TRUE(EndsWith(r.screen, kRebootLine));
  } else {
    ExpectStartUpEnding(r);
  }
  if (r.screen.find(kSucceeded) != std::string::npos) {
    EXPECT_TRUE(r.targetWhole) << "success shown over a target that is not whole";
    EXPECT_EQ(r.screen.find("Restore failed"), std::string::npos);
  }
  return restoreMode;
}

TEST(RestoreFailureLoop, EveryFailingAllocationEndsInTheRebootEnding) {
  RestoreLoop loop;
  const RestoreLoop::Run clean = loop.RestoreWith("alloc * nth=" + std::to_string(kMostAllocations * 10));
  ASSERT_NE(clean.screen.find(kSucceeded), std::string::npos) << clean.screen;
  ASSERT_TRUE(clean.targetWhole);
  int n = 1, startUpEndings = 0;
  for (; n <= kMostAllocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const RestoreLoop::Run r = loop.RestoreWith("alloc * nth=" + std::to_string(n));
    if (!ExpectRebootEndingWithoutFalseSuccess(r)) startUpEndings++;
    if (FindEvent(r.events, {" alloc fail "}) == -1) {
      EXPECT_NE(r.screen.find(kSucceeded), std::string::npos);
      break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_LT(n, kMostAllocations);
  // The start-up's buffers (BootExecute, the command line, the context, the script text) come first.
  EXPECT_GT(startUpEndings, 0);
  // The survey, the archive's tables, the dialog and the engine's run all allocate.
  EXPECT_GT(n, 100);
}

TEST(RestoreFailureLoop, AFailingTargetWriteIsNoSuccess) {
  RestoreLoop loop;
  for (const char* nth : {"nth=1", "nth=3", "from=10"}) {
    SCOPED_TRACE(nth);
    const RestoreLoop::Run r = loop.RestoreWith(std::string("write \\??\\D: ") + nth + " status=STATUS_IO_DEVICE_ERROR");
    ASSERT_NE(FindEvent(r.events, {"write \\??\\D:"}), -1);
    EXPECT_TRUE(ExpectRebootEndingWithoutFalseSuccess(r)) << "a target write comes in restore mode";
    EXPECT_EQ(r.screen.find(kSucceeded), std::string::npos);
    EXPECT_FALSE(r.targetWhole);
  }
}

}  // namespace
}  // namespace restoretest
