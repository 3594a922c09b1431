/*
 * Fills the script confirmation's callbacks with the application's language texts, message boxes
 * and termination.
 */
#include "frontend/vcl_script_ui.h"

#include "frontend/configs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

ScriptUi VclScriptUi() {
  return ScriptUi{
      [](const std::string& key) { return GetLanguageText(key); },
      [](const std::string& text) { Application->MessageBox(text, "", MB_OK); },
      [](const std::string& text) {
        // Only an explicit Yes or No is taken as such; a closed box or a failed call becomes
        // Cancel.
        switch (Application->MessageBox(text, "", MB_YESNOCANCEL | MB_ICONQUESTION)) {
          case IDYES: return ScriptAnswer::Yes;
          case IDNO: return ScriptAnswer::No;
          default: return ScriptAnswer::Cancel;
        }
      },
      [] { Application->Terminate(); }};
}
