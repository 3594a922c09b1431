// The restore wizard's destinations: each row's box of partitions or hard drives, one
// destination per row, the Finish rule and the red mark of a destination that is too small.
#include "frontend/backup_file_reader.h"
#include "frontend/drive_length.h"
#include "frontend/partition_info.h"
#include "frontend/restore_form.h"
#include "frontend/text_match.h"
#include "platform/win32/win32.h"

namespace {

std::string SizeText(uint64_t bytes) { return FormatThousands(std::to_string(bytes)); }

}  // namespace

// The length is tested first, so text[3] exists when it is read.
int32_t HardDriveNumber(const std::string& text) {
  return text.size() >= 4 && text.compare(0, 3, "HDD") == 0 && text[3] >= '0' && text[3] <= '9' ? text[3] - '0' : -1;
}

// Offers the targets that can hold size bytes and preselects the one the backup came from. Without
// a match the index is -1, the box stays empty and Finish stays disabled. backupVolume_ and
// backupDrive_ must already be set, so GetBackupObjects calls FindBackupLocation before it adds
// rows.
void TRestoreForm::CreateLogicalDriveList(TComboBox* box, const std::string& origin, int64_t size) {
  box->Clear();
  int remembered = -1;
  if (BackupKind == kPartitionKinds) {
    drives_.GetDriveList();
    for (const std::string& root : drives_.LogicalDrives) {
      if (GetDriveTypeA(root.c_str()) != DRIVE_FIXED) continue;
      // The volume that holds the backup file is never overwritten by its own restore.
      if (SameTextNoCase(root, backupVolume_)) continue;
      const uint64_t partitionSize = GetPartitionSize(root);
      if (static_cast<int64_t>(partitionSize) < size) continue;
      // An entry has to begin with the root: Button2Click and DestinationSmaller take its first
      // three characters, "D:\", as the target. A free space of -1 gives "D:\(?)", without label
      // and size.
      const int added = box->Items().Add(GetDriveFreeSpace(root) == -1
                                             ? root + "(?)"
                                             : root + " " + GetVolumeLabel(root) + "  " + SizeText(partitionSize));
      if (root == origin) remembered = added;
    }
  } else if (BackupKind == kWholeDriveKinds) {
    drives_.GetHardDriveList();
    for (const std::string& name : drives_.HardDrives) {
      const int32_t number = HardDriveNumber(name);
      // Neither the drive that holds the backup file nor one too small for the stored drive.
      if (number == -1 || number == backupDrive_) continue;
      const uint64_t length = GetHardDriveLength(static_cast<uint8_t>(number));
      // The test for 0 matters when size is 0 too, as the first comparison would then let a drive
      // of length 0 through.
      if (static_cast<int64_t>(length) < size || length == 0) continue;
      const int added = box->Items().Add(name + "  " + SizeText(length));
      if (name == origin) remembered = added;
    }
  }
  box->SetItemIndex(remembered);
}

// The latest choice wins: if row 0 shows a drive and the same entry is picked in row 2, row 0 is
// emptied and Finish goes off until it is chosen again. Whole texts can be compared because every
// box builds its entries in the same way. A null sender, as GetBackupObjects passes, empties
// nothing and only redraws and applies the rule.
void TRestoreForm::DestinationDriveChange(TObject* sender) {
  ListView1->Refresh();
  const auto* changed = dynamic_cast<TComboBox*>(sender);
  const std::string text = changed ? changed->Text() : "";
  for (int i = 0; i < ListView1->ControlCount(); ++i) {
    TComboBox* box = RowBox(i);
    if (box == changed || box->Text() != text || text.empty()) continue;
    box->SetItemIndex(-1);
    ListView1->Repaint();
  }
  ApplyFinishRule();
}

void TRestoreForm::ListView1Change(TObject*, TListItem*, TItemChange) { ApplyFinishRule(); }

// A row without its box counts as not chosen. This happens while GetBackupObjects fills the list,
// since the row is added before its box and the list's change event can come in between.
void TRestoreForm::ApplyFinishRule() {
  bool every = ListView1->Count() > 0;
  for (int i = 0; i < ListView1->Count() && every; ++i) every = RowBox(i) && !RowBox(i)->Text().empty();
  Button2->SetEnabled(every);
}

// Measures the target anew at each drawing and compares it with the size parsed back from the
// row's grouped text. An equal size isn't smaller. A row drawn before its size is added has no
// subitems and gives false.
bool TRestoreForm::DestinationSmaller(TListItem* row) {
  const TComboBox* box = RowBox(row->Index());
  if (!box || box->Text().empty() || row->SubItems().Count() == 0) return false;
  const uint64_t size = StrToSize(row->SubItems()[0]);
  const std::string text = box->Text();
  if (BackupKind == kPartitionKinds) return GetPartitionSize(text.substr(0, 3)) < size;
  if (BackupKind == kWholeDriveKinds) {
    const int32_t number = HardDriveNumber(text);
    return number != -1 && GetHardDriveLength(static_cast<uint8_t>(number)) < size;
  }
  return false;
}

// Only the font is set; the draw flag is left alone, so the list still draws the row itself.
void TRestoreForm::ListView1CustomDrawItem(TListView* sender, TListItem* item, TCustomDrawState, bool&) {
  sender->Canvas.Font.SetStyle(fsBold);
  sender->Canvas.Font.SetColor(DestinationSmaller(item) ? clRed : clBlack);
}

void TRestoreForm::ListView1CustomDrawSubItem(TListView* sender, TListItem*, int, TCustomDrawState, bool&) {
  sender->Canvas.Font.SetStyle(0);
  sender->Canvas.Font.SetColor(clBlack);
}
