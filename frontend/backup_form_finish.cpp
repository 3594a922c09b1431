// The wizard's Finish rule and sequence, its keys, Back, closing and minimizing.
#include <string>
#include <vector>

#include "frontend/backup_form.h"
#include "frontend/configs.h"
#include "frontend/script.h"
#include "frontend/vcl_script_ui.h"

namespace {

std::string Joined(const std::vector<std::string>& objects) {
  std::string text;
  for (const std::string& object : objects) text += (text.empty() ? "" : ", ") + object;
  return text;
}

}  // namespace

// Finish needs a destination, at least one ticked row and, if a rescue disc is wanted, a recorder
// for it. Every handler that changes one of these calls this method again.
void TBackUpForm::EnabledFinishButton() {
  bool anyTicked = false;
  for (int i = 0; i < ListView1->Count(); ++i) anyTicked = anyTicked || ListView1->Item(i)->Checked();
  // A tick in a disabled box does not count, so it cannot block Finish.
  const bool rescueWithoutRecorder = CheckBox2->Checked() && CheckBox2->Enabled() && ComboBox3->Text().empty();
  Button2->SetEnabled(!ComboBox2->Text().empty() && !rescueWithoutRecorder && anyTicked);
}

std::string BackupQuestion(bool driveMode, const std::vector<std::string>& objects) {
  std::string text;
  // One object gives a sentence without a full stop; "C:\" and "D:\" are joined as "C:\, D:\" and
  // closed with one.
  if (objects.size() == 1)
    text = GetLanguageText(driveMode ? "BackupResult3" : "BackupResult1") + " " + objects[0];
  else
    text = GetLanguageText(driveMode ? "BackupResult4" : "BackupResult2") + " " + Joined(objects) + ".";
  return text + "\r" + GetLanguageText("GoReBoot") + "\r" + GetLanguageText("GoReBoot2");
}

// Reads all controls into locals first, then hands ConfirmAndRunJob the question and two steps:
// writing the script and scheduling it.
void TBackUpForm::Button2Click(TObject*) {
  ScriptUi ui = VclScriptUi();
  ui.EndProgram = EndProgram;
  if (ComboBox2->Text().empty()) {
    ui.ShowMessage(ui.LanguageText("MSSelectDrive"));
    return;
  }
  const std::string scriptPath = ScriptPath();
  const std::string destination = ComboBox2->Text().substr(0, 3);
  std::string recorder = ComboBox3->Text().size() > 2 ? ComboBox3->Text().substr(0, 3) : "";
  if (recorder.empty()) CheckBox2->SetChecked(false);

  const bool driveMode = DriveMode();
  std::vector<std::string> objects;
  for (int i = 0; i < ListView1->Count(); ++i) {
    const TListItem* row = ListView1->Item(i);
    if (!row->Checked()) continue;
    // Whole-drive rows are renamed for the script from the number after "HDD", so "HDD2" passes 2;
    // partition rows go in by their root.
    objects.push_back(driveMode ? ScriptBackupDriveName(std::stoul(row->Caption().substr(3))) : row->Caption());
  }
  if (objects.empty()) {
    ui.ShowMessage(ui.LanguageText(driveMode ? "MSSelectSourceDrive" : "MSSelectSource"));
    return;
  }

  const std::string name = Edit1->Text();
  const bool erase = CheckBox1->Checked();
  const bool rescue = CheckBox2->Checked() && CheckBox2->Enabled();
  // The steps capture this method's locals by reference, so they must not be kept or run after it
  // returns.
  ConfirmAndRunJob(
      ui, BackupQuestion(driveMode, objects),
      [&] {
        return driveMode ? CreatePhysDriveBackupScript(scriptPath, destination, name, erase, objects, rescue, recorder)
                         : CreatePartitionBackupScript(scriptPath, destination, name, erase, objects, rescue, recorder);
      },
      [&] { return ScheduleBackup(scriptPath, destination); });
}

// A handled key is set to 0 so that it is not processed further; the early returns leave others
// untouched. Return is consumed even while Finish is disabled.
void TBackUpForm::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    Button1Click(Button1);
  } else if (key == VK_RETURN) {
    if (Button2->Enabled()) Button2Click(Button2);
  } else if (shift & ssAlt) {
    if (key == 'S') ComboBox1->SetFocus();
    else if (key == 'D') ComboBox2->SetFocus();
    else if (key == 'C') CheckBox2->SetFocus();
    else return;
  } else {
    return;
  }
  key = 0;
}

void TBackUpForm::Button1Click(TObject*) {
  if (Application->MainForm && Application->MainForm != this) Application->MainForm->Show();
  Hide();
}

// Closing the window ends the program, while Back only hides the form.
void TBackUpForm::FormClose(TObject*, TCloseAction&) { EndProgram(); }

void TBackUpForm::FormResize(TObject*) {
  // The flag starts true, so the first resize event only flips it and the second minimizes the
  // program, and so on in turn.
  resizeToggle_ = !resizeToggle_;
  if (resizeToggle_) Application->Minimize();
}

void TBackUpForm::ListView1Enter(TObject*) {
  if (ListView1->Count() > 0 && !ListView1->Selected()) ListView1->SetItemFocused(ListView1->Item(0));
}
