/*
 * Runs the program's endings in native child processes and checks the prompt, the exit code and
 * whether the script file is still there. End sets up the shared program state inside the child,
 * calls one ending and hands back the result, while the screen log and the files are examined from
 * the test's own process. The last test needs no child, because a guarded call returns to its
 * caller even after a fault.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/app/endings.h"
#include "native/app/main_guard.h"
#include "native/app/program_state.h"
#include "platform/nt/ntpsapi.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

constexpr int kEnded = 0;
constexpr int kRestart = 10;
constexpr int kKeysRanOut = 20;

class EndingsTest : public AttachedMachineTest {
 protected:
  // This is the host's path of the simulated C: volume, the same file that the program knows as
  // C:\backup_script.xml.
  std::string ScriptFile() const { return dir_ + "/volumes/c/backup_script.xml"; }
  void WriteScript() { std::ofstream(ScriptFile()) << "x"; }

  // The cases fill this by position, so the order of the fields matters: {false, true, false,
  // true} means a loaded script, no hard disk, a context with a path, and Enter as the only key.
  struct Setup {
    bool rescue = false;
    bool scriptLoaded = false;
    bool onHardDisk = false;
    bool context = false;     // MainContext made, with ScriptPath set
    const char* keys = "Enter";
  };
  // Runs one ending in a native child process; returns what it showed and how it ended.
  ntsim::NativeResult End(const Setup& s, bool reboot, bool writeScript = true) {
    // A test that has prepared the file itself passes false, so that its attributes are not
    // disturbed.
    if (writeScript) WriteScript();
    // An ending does not return but ends its process, so it has to run in a child to leave the
    // test alive.
    return ntsim::RunNativeProcess([&] {
      std::string error;
      ntsim::SetKeys(s.keys, error);
      EnvConsConnectKeyboard();
      static WCHAR path[] = u"C:\\backup_script.xml";
      static MainContext context;
      context = {};
      context.ScriptPath = path;
      // Without a context no script path is known, and the ending has nothing to delete.
      Context = s.context ? &context : nullptr;
      RescueMode = s.rescue;
      // The frame takes the hard-disk flag first and the loaded flag second, the reverse of their
      // order in Setup.
      EntryFrame frame = {static_cast<uint8_t>(s.onHardDisk), static_cast<uint8_t>(s.scriptLoaded)};
      // RebootEnding ends the process, so the call below it is reached only when reboot is false.
      if (reboot) RebootEnding(&frame);
      ContinueEnding(&frame);
    });
  }
};

const char kContinue[] = "Press any key to continue loading system\n";
const char kRemoveFromRecorder[] = "Please, remove disk from the recorder\n";
const char kReboot[] = "Press any key to reboot system\n";
const char kRemoveFromDrive[] = "Please, remove disk from the CD/DVD drive\n";

TEST_F(EndingsTest, TheContinueEnding) {
  // The hard-disk flag drops the request to remove the disk, and a loaded script brings the
  // prompt. The last case shows the order: the script stays when no key comes, so its deletion
  // waits for the prompt to be answered.
  const struct {
    Setup setup;
    std::string screen;
    int exitCode;
    bool scriptStays;
  } cases[] = {
      {{false, true, false, true}, std::string(kRemoveFromRecorder) + kContinue, kEnded, false},
      {{false, true, true, true}, kContinue, kEnded, false},
      // Nothing loaded: no prompt, and a parsed path is deleted all the same.
      {{false, false, false, true, ""}, "", kEnded, false},
      {{false, false, false, false, ""}, "", kEnded, true},
      // In rescue-disc mode it goes on as the reboot ending does after its deletion.
      {{true, false, false, false}, std::string("\n\n") + kRemoveFromDrive + kReboot, kRestart, true},
      // A prompt with no key left: the machine ends the waiting program.
      {{false, true, true, true, ""}, kContinue, kKeysRanOut, true},
  };
  for (const auto& c : cases) {
    // The screen log grows over all the cases, and the mark limits each comparison to what its own
    // case printed.
    size_t mark = ScreenMark();
    ntsim::NativeResult r = End(c.setup, /*reboot=*/false);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(ScreenSince(mark), c.screen);
    EXPECT_EQ(std::filesystem::exists(ScriptFile()), c.scriptStays) << c.screen;
  }
}

TEST_F(EndingsTest, TheRebootEnding) {
  // In rescue mode the request to remove the disk appears even with the hard-disk flag set,
  // because the program itself was started from a disc.
  const struct {
    Setup setup;
    std::string screen;
    bool scriptStays;
  } cases[] = {
      {{false, true, false, true}, std::string("\n\n") + kRemoveFromDrive + kReboot, false},
      {{false, true, true, true}, std::string("\n\n") + kReboot, false},
      {{true, false, true, false}, std::string("\n\n") + kRemoveFromDrive + kReboot, true},
  };
  for (const auto& c : cases) {
    size_t mark = ScreenMark();
    ntsim::NativeResult r = End(c.setup, /*reboot=*/true);
    EXPECT_EQ(r.exitCode, kRestart) << r.out << r.err;
    EXPECT_EQ(ScreenSince(mark), c.screen);
    EXPECT_EQ(std::filesystem::exists(ScriptFile()), c.scriptStays) << c.screen;
  }
  // The power action belongs to the machine and not to the child, so it can still be read after
  // the child has ended.
  EXPECT_EQ(ntsim::AttachedMachine()->Power(), ntsim::PowerAction::Reboot);
}

TEST_F(EndingsTest, AReadOnlyScriptIsDeletedByBothEndings) {
  for (bool reboot : {false, true}) {
    WriteScript();
    ASSERT_EQ(EnvFileSetAttributesW(u"\\??\\C:\\backup_script.xml", 0x01), 0);
    Setup s;
    // With a context the path is known. Nothing counts as loaded, so the continue ending deletes
    // the script without a prompt.
    s.context = true;
    ntsim::NativeResult r = End(s, reboot, /*writeScript=*/false);
    EXPECT_EQ(r.exitCode, reboot ? kRestart : kEnded) << r.out << r.err;
    EXPECT_FALSE(std::filesystem::exists(ScriptFile())) << (reboot ? "reboot" : "continue");
  }
}

TEST_F(EndingsTest, MainQuitEndsAtOnceAndDeletesNothing) {
  WriteScript();
  ntsim::NativeResult r = ntsim::RunNativeProcess([] {
    static WCHAR path[] = u"C:\\backup_script.xml";
    static MainContext context;
    context = {};
    // The path is set on purpose: the file survives because MainQuit leaves it alone, not because
    // its name was unknown.
    context.ScriptPath = path;
    Context = &context;
    MainQuit(&context);
  });
  EXPECT_EQ(r.exitCode, kEnded);
  EXPECT_TRUE(r.terminated);
  EXPECT_EQ(r.ntStatus, 0u);
  EXPECT_TRUE(std::filesystem::exists(ScriptFile()));
}

void RaiseTrap(void*) { DbgBreakPoint(); }
// An address that is never mapped (not null, so the sanitizers let the store reach the fault).
void WriteToUnmapped(void*) {
  // The volatile variable hides the constant address from the compiler, which could otherwise
  // treat the store as undefined and drop it.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}
void DoNothing(void*) {}

TEST_F(EndingsTest, TheGuardNamesTheFaultingCallAndGoesOn) {
  // The guard returns the fault's code, or 0 when the routine completes. A null name suppresses
  // the message but not the code.
  const struct {
    const char* name;
    PLAT_GUARDED_ROUTINE routine;
    NTSTATUS code;
    std::string screen;
  } cases[] = {
      {"EnvFileDeleteW", RaiseTrap, static_cast<NTSTATUS>(0x80000003u), "EnvFileDeleteW(): internal error\n"},
      {"TQFSRead", WriteToUnmapped, static_cast<NTSTATUS>(0xC0000005u), "TQFSRead(): internal error\n"},
      {nullptr, RaiseTrap, static_cast<NTSTATUS>(0x80000003u), ""},  // a quiet guard
      {"TQFSClose", DoNothing, 0, ""},
  };
  for (const auto& c : cases) {
    size_t mark = ScreenMark();
    EXPECT_EQ(MainGuardedCall(c.name, c.routine, nullptr), c.code);
    EXPECT_EQ(ScreenSince(mark), c.screen);
  }
}

}  // namespace
