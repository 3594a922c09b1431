// The restore wizard's backup file: the choice (typed, from the history, or through the open
// dialog), the history "OpenBackups.log", and the rows listed from the file.
#include "frontend/backup_file_reader.h"
#include "frontend/backup_path.h"
#include "frontend/config_files.h"
#include "frontend/configs.h"
#include "frontend/main_form.h"
#include "frontend/partition_info.h"
#include "frontend/restore_form.h"
#include "frontend/vcl_script_ui.h"

namespace {

std::string HistoryPath() { return AppPath + "OpenBackups.log"; }

}  // namespace

void TRestoreForm::SpeedButton1Click(TObject*) {
  if (!MainForm || !MainForm->OpenDialog1->Execute()) return;
  ComboBox1->SetText(MainForm->OpenDialog1->FileName);
  OpenBackupFile();
}

void TRestoreForm::ComboBox1Click(TObject*) { OpenBackupFile(); }

void TRestoreForm::Edit1KeyDown(TObject*, WORD& key, TShiftState) {
  if (key != VK_RETURN) return;
  // Handled here: the box itself would otherwise take Enter as choosing the typed text and
  // open the same file a second time.
  key = 0;
  OpenBackupFile();
}

void TRestoreForm::OpenBackupFile() {
  // Listed and restored by its absolute form, so "." and ".." never change what a later step finds.
  std::string path = ComboBox1->Text();
  if (std::string absolute; AbsoluteBackupPath(path, absolute)) path = absolute;
  if (!BackupFileOpens(path)) {
    VclScriptUi().ShowMessage(GetLanguageText("FileNotExists") + " " + path);
    return;
  }
  SaveOpenFileLog();
  Label2->SetEnabled(true);
  Edit2->SetEnabled(true);
  Edit2->SetText(path);
  GetBackupObjects();
}

void TRestoreForm::LoadOpenFileLog() {
  try {
    const std::string text = ConfigFiles().Read(HistoryPath());
    const std::string shown = ComboBox1->Text();
    ComboBox1->Items().SetText(text);
    ComboBox1->SetText(shown);
  } catch (const std::exception&) {
  }
}

void TRestoreForm::SaveOpenFileLog() {
  const std::string path = ComboBox1->Text();
  // The box shows the path as its chosen item: a typed text that only equals an item would be
  // taken for choosing that item as soon as the box loses the focus, and the file opened again.
  if (const int listed = ComboBox1->Items().IndexOf(path); listed != -1) {
    ComboBox1->SetItemIndex(listed);
    return;
  }
  ComboBox1->Items().Insert(0, path);
  ComboBox1->SetItemIndex(0);
  try {
    ConfigFiles().Write(HistoryPath(), ComboBox1->Items().Text());
  } catch (const std::exception&) {
  }
}

void TRestoreForm::DeleteAllComboBoxes() {
  while (ListView1->ControlCount() > 0) delete ListView1->Controls(ListView1->ControlCount() - 1);
}

TComboBox* TRestoreForm::RowBox(int row) const {
  return row < ListView1->ControlCount() ? static_cast<TComboBox*>(ListView1->Controls(row)) : nullptr;
}

void TRestoreForm::FindBackupLocation() {
  backupVolume_.clear();
  backupDrive_ = -1;
  std::string absolute;
  if (!AbsoluteBackupPath(Edit2->Text(), absolute)) return;
  backupVolume_ = absolute.substr(0, 3);
  if (BackupKind == kWholeDriveKinds) backupDrive_ = partitionMap_->GetDiskNumberOfDrive(backupVolume_);
}

void TRestoreForm::GetBackupObjects() {
  ListView1->Clear();
  DeleteAllComboBoxes();
  const ScriptUi ui = VclScriptUi();
  if (ReadBackupObjects(Edit2->Text(), ui)) {
    FindBackupLocation();
    for (TBackupObject object; GetNextBackupObject(object), !object.Name.empty();) {
      TListItem* row = ListView1->Add();
      row->SetCaption(object.Name);
      row->SubItems().Add(FormatThousands(std::to_string(object.Size)));
      row->SubItems().Add("[" + object.Label + "]");
      auto* box = new TComboBox(this);
      box->SetStyle(csDropDownList);
      box->OnChange = [this](TObject* sender) { DestinationDriveChange(sender); };
      box->SetParent(ListView1);
      box->SetBounds(320, 21 * ListView1->Count() - 3, 180, 21);
      CreateLogicalDriveList(box, object.Origin, object.Size);
      DestinationDriveChange(nullptr);
    }
  }
  if (ListView1->Count() > 0) {
    ListView1->SetEnabled(true);
    ListView1->SetColor(clWindow);
    if (ListView1->CanFocus()) ListView1->SetFocus();
    ListView1->Repaint();
    if (BackupKind == kWholeDriveKinds && backupDrive_ == -1) ui.ShowMessage(GetLanguageText("MSBackupDriveUnknown"));
    return;
  }
  Button2->SetEnabled(false);
  ui.ShowMessage(GetLanguageText("NoObjectFind") + " " + ComboBox1->Text());
  ListView1->SetEnabled(false);
  ListView1->SetColor(clBtnFace);
}
