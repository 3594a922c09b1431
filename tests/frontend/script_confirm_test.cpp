// The confirmation that ends both wizards: what each answer and each failure leaves behind.
#include <gtest/gtest.h>

#include "frontend/script.h"
#include "tests/frontend/boot_execute_lists.h"

namespace {

using namespace frontendtest;
using win32test::Win32Machine;

const char kPath[] = "C:\\backup_script.xml";

// Plays the user and records what was asked and shown. The functions returned by Ui() capture this
// object's address, so it must outlive the ScriptUi and must not be moved meanwhile.
struct FakeUi {
  ScriptAnswer answer = ScriptAnswer::Yes;
  std::vector<std::string> asked, shown;
  // The end callback only sets this flag and returns, so ConfirmAndRunJob goes on to return Ended
  // and the test can check both.
  bool ended = false;
  ScriptUi Ui() {
    // Returning the key inside the text lets a test see which message was looked up.
    return ScriptUi{[](const std::string& key) { return "text of " + key; },
                    [this](const std::string& text) { shown.push_back(text); },
                    [this](const std::string& text) {
                      asked.push_back(text);
                      return answer;
                    },
                    [this] { ended = true; }};
  }
};

// Composing and scheduling are handed over as functions, so ConfirmAndRunJob decides whether each
// one runs. The partition list is the tests' means to make composing fail.
ScriptJobResult BackupJob(FakeUi& ui, const std::vector<std::string>& partitions) {
  return ConfirmAndRunJob(
      ui.Ui(), "Back up?",
      [&] { return CreatePartitionBackupScript(kPath, "E:\\", "", false, partitions, false, ""); },
      [] { return ScheduleBackup(kPath, "E:\\"); });
}

const Entries kMachineList{u"autocheck autochk *"};

TEST(ScriptConfirm, EachAnswer) {
  struct Case {
    ScriptAnswer answer;
    ScriptJobResult result;
    // Script and entry share one flag because they come and go together: Yes and No leave both,
    // Cancel leaves neither.
    bool written;  // script and entry in place
    bool ended;
    ntsim::PowerAction power;
  };
  // Yes and No schedule the same job and differ only in what follows: Yes asks for a reboot and
  // does not end the program, No ends it and leaves the power state alone.
  const Case cases[] = {
      {ScriptAnswer::Yes, ScriptJobResult::Restarting, true, false, ntsim::PowerAction::Reboot},
      {ScriptAnswer::No, ScriptJobResult::Ended, true, true, ntsim::PowerAction::None},
      {ScriptAnswer::Cancel, ScriptJobResult::Cancelled, false, false, ntsim::PowerAction::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    Win32Machine m;
    FakeUi ui;
    ui.answer = c.answer;
    EXPECT_EQ(BackupJob(ui, {"C:\\"}), c.result);
    EXPECT_EQ(ui.asked, std::vector<std::string>{"Back up?"});
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ui.ended, c.ended);
    EXPECT_EQ(m.Exists('C', "backup_script.xml"), c.written);
    Entries after = kMachineList;
    if (c.written) after.push_back(BackupCommand(u"E:"));
    EXPECT_EQ(BootExecute(m), after);
    EXPECT_EQ(m.Power(), c.power);
  }
}

TEST(ScriptConfirm, FailuresAreShownAndLeaveNoJob) {
  {
    Win32Machine m;
    FakeUi ui;
    // The empty second partition makes composing return 0, so the boot list must stay as it was.
    EXPECT_EQ(BackupJob(ui, {"C:\\", ""}), ScriptJobResult::ScriptProblem);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"text of MSScriptProblem"});
    EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
    EXPECT_EQ(BootExecute(m), kMachineList);
    EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
  }
  {
    Win32Machine m;
    // The list may take 8192 bytes. This entry and its NUL use 8162, which leaves 30 bytes, or 15
    // units; less two NULs, a command of at most 13 units would fit, and the backup command is
    // longer.
    const Entries full{std::u16string(4080, u'x')};
    SetBootExecute(m, full);
    FakeUi ui;
    EXPECT_EQ(BackupJob(ui, {"C:\\"}), ScriptJobResult::ScheduleProblem);
    EXPECT_EQ(ui.shown, std::vector<std::string>{"text of MSScheduleProblem"});
    // By the time scheduling is refused the script has already been written, so it has to be
    // removed again.
    EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
    EXPECT_EQ(BootExecute(m), full);
    EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
  }
}

TEST(ScriptConfirm, ARefusedRestartSaysTheJobRunsAtTheNextStart) {
  Win32Machine m;
  // Without SeShutdownPrivilege Windows refuses the restart with error 1314,
  // ERROR_PRIVILEGE_NOT_HELD, the number shown in the message.
  m.SetAccountPrivileges({"SeChangeNotifyPrivilege"});
  FakeUi ui;
  EXPECT_EQ(BackupJob(ui, {"C:\\"}), ScriptJobResult::RestartFailed);
  EXPECT_EQ(ui.shown, std::vector<std::string>{"text of MSRestartFailed (1314)"});
  // Unlike the other failures, this one keeps script and entry, as the job is complete and only
  // the restart is lacking.
  EXPECT_TRUE(m.Exists('C', "backup_script.xml"));
  EXPECT_EQ(BootExecute(m), (Entries{u"autocheck autochk *", BackupCommand(u"E:")}));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

}  // namespace
