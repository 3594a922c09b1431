// The restore wizard's Finish: the backup path checked, the confirmation, the pairs of every
// row, the script and the schedule through Script.
#include <string>
#include <vector>

#include "frontend/backup_file_reader.h"
#include "frontend/backup_path.h"
#include "frontend/configs.h"
#include "frontend/restore_form.h"
#include "frontend/script.h"
#include "frontend/vcl_script_ui.h"

namespace {

// The native program's whole-drive names, "PHYSICALDRIVEn": of the stored drive from a row's
// "[PHYSICALDRIVEn]", of the target from its entry "HDDn  ..."; "" when it names no drive.
std::string StoredDriveName(const std::string& bracketed) {
  const std::string name = bracketed.size() > 2 ? bracketed.substr(1, bracketed.size() - 2) : "";
  const std::string prefix = "PHYSICALDRIVE";
  if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return "";
  const char digit = name.back();
  return digit >= '0' && digit <= '9' ? ScriptRestoreDriveName(static_cast<uint32_t>(digit - '0')) : "";
}

std::string TargetDriveName(const std::string& entry) {
  const int32_t number = HardDriveNumber(entry);
  return number == -1 ? "" : ScriptRestoreDriveName(static_cast<uint32_t>(number));
}

}  // namespace

void TRestoreForm::Button2Click(TObject*) {
  ScriptUi ui = VclScriptUi();
  ui.EndProgram = EndProgram;
  const bool partitions = BackupKind == kPartitionKinds;
  if (!partitions && BackupKind != kWholeDriveKinds) return;
  // The path goes into the script and the native program opens it at boot time: only a full
  // path on a drive, and nothing that would end its quoted text.
  std::string backupFile;
  if (!AbsoluteBackupPath(Edit2->Text(), backupFile)) {
    ui.ShowMessage(GetLanguageText("MSBadBackupPath"));
    return;
  }
  const ScriptAnswer answer = ui.Ask(GetLanguageText("GoReBoot") + "\r" + GetLanguageText("GoReBoot2"));
  if (answer == ScriptAnswer::Cancel) return;

  const std::string scriptPath = ScriptPath();
  std::vector<std::string> sources, destinations;
  for (int i = 0; i < ListView1->Count(); ++i) {
    TListItem* row = ListView1->Item(i);
    const TComboBox* box = RowBox(i);
    const std::string chosen = box ? box->Text() : "";
    if (chosen.empty()) {
      ui.ShowMessage("No destination drive select");
      return;
    }
    if (partitions) {
      sources.push_back(row->Caption());
      destinations.push_back(chosen.substr(0, 3));
    } else {
      sources.push_back(row->SubItems().Count() > 1 ? StoredDriveName(row->SubItems()[1]) : "");
      destinations.push_back(TargetDriveName(chosen));
    }
  }
  RunConfirmedJob(
      ui, answer,
      [&] {
        for (size_t i = 0; i < sources.size(); ++i)
          if (sources[i].empty() || destinations[i].empty()) return 0;
        return partitions ? CreateRestoreScript(scriptPath, backupFile, 2, sources, destinations)
                          : CreateDriveRestoreScript(scriptPath, backupFile, 2, sources, destinations);
      },
      [&] { return ScheduleRestore(scriptPath); }, "MSRestoreRestartFailed");
}
