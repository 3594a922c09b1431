// The confirmation that both wizards end with: Yes schedules the job and restarts Windows, No
// schedules it and ends the front end, Cancel writes nothing. The windows it needs come through
// ScriptUi, which the front end fills with its language texts and message boxes.
#pragma once

#include <functional>
#include <string>

enum class ScriptAnswer { Yes, No, Cancel };

struct ScriptUi {
  std::function<std::string(const std::string& key)> LanguageText;  // the text of a language key
  std::function<void(const std::string& text)> ShowMessage;         // a plain message box
  std::function<ScriptAnswer(const std::string& text)> Ask;         // Yes, No and Cancel; closing is Cancel
  std::function<void()> EndProgram;                                 // ends the front end with exit code 0
};

enum class ScriptJobResult {
  Cancelled,        // nothing written
  ScriptProblem,    // MSScriptProblem shown; no script, no entry
  ScheduleProblem,  // MSScheduleProblem shown; no script, BootExecute as it was
  Restarting,       // Yes: Windows restarts
  RestartFailed,    // Yes, but Windows refused: the restart-failed text shown with the error code
  Ended,            // No: the front end was ended, the job runs at the next start
};

// After the question: compose returns the composition's result (1 written), schedule the
// scheduler's. The restore wizard checks its rows between the question and this call. A refused
// restart shows the text of restartFailedKey, which says which job runs at the next start.
ScriptJobResult RunConfirmedJob(const ScriptUi& ui, ScriptAnswer answer, const std::function<int()>& compose,
                                const std::function<bool()>& schedule,
                                const std::string& restartFailedKey = "MSRestartFailed");
// Asks the question, then as above.
ScriptJobResult ConfirmAndRunJob(const ScriptUi& ui, const std::string& question, const std::function<int()>& compose,
                                 const std::function<bool()>& schedule);
