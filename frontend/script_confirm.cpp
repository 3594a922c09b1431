/*
 * Carries a job from the user's answer to its end: compose, schedule, then end the program or
 * restart Windows. Each step runs only if the one before it succeeded, and a failed one shows its
 * message and returns its own result.
 */
#include "frontend/script_confirm.h"

#include "platform/win32/win32.h"
#include "scriptdll/drosmet.h"

ScriptJobResult RunConfirmedJob(const ScriptUi& ui, ScriptAnswer answer, const std::function<int()>& compose,
                                const std::function<bool()>& schedule, const std::string& restartFailedKey) {
  if (answer == ScriptAnswer::Cancel) return ScriptJobResult::Cancelled;
  // Any value other than 1 counts as a failure.
  if (compose() != 1) {
    ui.ShowMessage(ui.LanguageText("MSScriptProblem"));
    return ScriptJobResult::ScriptProblem;
  }
  if (!schedule()) {
    ui.ShowMessage(ui.LanguageText("MSScheduleProblem"));
    return ScriptJobResult::ScheduleProblem;
  }
  if (answer == ScriptAnswer::No) {
    ui.EndProgram();
    return ScriptJobResult::Ended;
  }
  RebootWindows();
  // Read directly after the restart call, since the message calls below may change the thread's
  // last error.
  DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return ScriptJobResult::Restarting;
  ui.ShowMessage(ui.LanguageText(restartFailedKey) + " (" + std::to_string(error) + ")");
  return ScriptJobResult::RestartFailed;
}

ScriptJobResult ConfirmAndRunJob(const ScriptUi& ui, const std::string& question, const std::function<int()>& compose,
                                 const std::function<bool()>& schedule) {
  return RunConfirmedJob(ui, ui.Ask(question), compose, schedule);
}
