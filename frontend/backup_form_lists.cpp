// The wizard's rows, totals and estimate, and its destination and rescue-recorder lists.
#include <string>

#include "frontend/backup_form.h"
#include "frontend/configs.h"
#include "frontend/disc_estimate.h"
#include "frontend/drive_icons.h"
#include "frontend/partition_info.h"
#include "platform/vcl/masks.h"
#include "platform/win32/win32.h"

namespace {

// These two answers from DetectRecorder keep a disc drive out of both lists; any other value
// counts as a recorder.
constexpr uint32_t kNotARecorder = 0;
constexpr uint32_t kUndecided = 65535;

uint32_t DriveType(const std::string& root) { return GetDriveTypeA(root.c_str()); }

std::string SizeText(uint64_t bytes) { return FormatThousands(std::to_string(bytes)); }

// "HDD2" is physical drive 2.
int32_t RowDriveNumber(const TListItem* row) { return std::stoi(row->Caption().substr(3)); }

}  // namespace

void TBackUpForm::ComboBox1Change(TObject*) {
  if (DriveMode())
    CreateDriveList();
  else
    CreateLogicalDriveList();
  // Runs after the rebuild because the new rows replace the ones that were ticked.
  EnabledFinishButton();
}

void TBackUpForm::CreateLogicalDriveList() {
  GetDriveList();
  ListView1->Clear();
  // Each row adds its own icon and stores the index, so the images are cleared together with the
  // rows.
  ImageList1->Clear();
  ListView1->SetSmallImages(ImageList1);
  for (const std::string& root : LogicalDrives) {
    if (DriveType(root) != DRIVE_FIXED) continue;
    TListItem* row = ListView1->Add();
    row->SetCaption(root);
    row->SetImageIndex(ImageList1->Add(DriveIcon(DRIVE_FIXED)));
    const uint64_t size = GetPartitionSize(root);
    // A size of 0 is taken as unknown and shown as "?".
    row->SubItems().Add(size == 0 ? "?" : SizeText(size));
    row->SubItems().Add(GetVolumeLabel(root));
  }
}

void TBackUpForm::CreateDriveList() {
  GetHardDriveList();
  ListView1->Clear();
  ListView1->SetSmallImages(ImageList3);
  for (const std::string& name : HardDrives) {
    TListItem* row = ListView1->Add();
    row->SetCaption(name);
    row->SetImageIndex(1);
    // The number is parsed back from the caption, which must therefore be set first: "HDD2" gives
    // 2.
    row->SubItems().Add(SizeText(GetHardDriveSize(static_cast<uint8_t>(RowDriveNumber(row)))));
  }
}

void TBackUpForm::ListView1Change(TObject* sender, TListItem*, TItemChange) { ListView1Click(sender); }

// Sums the ticked rows, then refreshes the disc counts, the destinations and Finish in that order.
// If a size query throws, the previous total and lists stay as they were.
void TBackUpForm::ListView1Click(TObject*) {
  try {
    int64_t total = 0;
    for (int i = 0; i < ListView1->Count(); ++i) {
      const TListItem* row = ListView1->Item(i);
      if (!row->Checked()) continue;
      total += static_cast<int64_t>(DriveMode() ? GetHardDriveSize(static_cast<uint8_t>(RowDriveNumber(row)))
                                                : GetPartitionSize(row->Caption()));
    }
    TotalBackupSize = total;
    Label5->SetCaption(FormatThousands(std::to_string(total)));
    TLabel* const counts[] = {Label10, Label11, Label12};
    try {
      // A total of zero is thrown into the same handler as a failed estimate, so both show "0" for
      // all three disc sizes.
      if (total <= 0) throw Exception("nothing ticked");
      const int32_t sizes[] = {CDSize, DVDSize, DualDVDSize};
      std::string texts[3];
      // All three texts are computed before any label changes, so a failure cannot leave a mix of
      // old and new counts.
      for (int k = 0; k < 3; ++k) texts[k] = std::to_string(EstimatedDiscs(total, sizes[k]));
      for (int k = 0; k < 3; ++k) counts[k]->SetCaption(texts[k]);
    } catch (const std::exception&) {
      for (TLabel* count : counts) count->SetCaption("0");
    }
    // Must follow the new total and precede the Finish check: the entries are drawn against
    // TotalBackupSize, and the rebuild may drop the chosen destination.
    CreateDestinationList();
    EnabledFinishButton();
  } catch (const std::exception&) {
  }
}

// In partition mode only the ticked partitions themselves are refused: with "C:\" ticked, "D:\"
// remains a candidate even on the same drive.
bool TBackUpForm::IsDestinationCandidate(const std::string& root) {
  if (!DriveMode()) {
    for (int i = 0; i < ListView1->Count(); ++i)
      if (ListView1->Item(i)->Checked() && ListView1->Item(i)->Caption() == root) return false;
    return true;
  }
  // Disc drives are accepted before the lookup, as they have no hard drive number to compare.
  if (DriveType(root) == DRIVE_CDROM) return true;
  // Compared by physical number: a volume on a ticked drive is no destination.
  const int32_t number = partitionMap_->GetDiskNumberOfDrive(root);
  // A volume whose drive is unknown, or is not among the rows, is refused as well.
  if (number == -1) return false;
  for (int i = 0; i < ListView1->Count(); ++i)
    if (RowDriveNumber(ListView1->Item(i)) == number) return !ListView1->Item(i)->Checked();
  return false;
}

void TBackUpForm::AddDestination(const std::string& root) {
  const uint32_t type = DriveType(root);
  const TBitmap icon = DriveIcon(type);
  // The icon goes in before the entry is certain and is taken out again for a drive that is no
  // recorder, which keeps ImageList2 in step with ComboBox2.
  ImageList2->Add(icon);
  if (type == DRIVE_CDROM) {
    const uint32_t answer = recorders_.DetectRecorder(root.substr(0, 2));
    if (answer == kNotARecorder || answer == kUndecided) {
      ImageList2->Delete(ImageList2->Count() - 1);
      return;
    }
    // RecorderName is read straight after the detection call for this drive, before another drive
    // is asked.
    const std::string entry = root + " " + recorders_.RecorderName;
    ComboBox2->Items().Add(entry);
    ComboBox3->Items().Add(entry);
    ComboBox3->SetItemIndex(0);
    ImageList4->Add(icon);
    return;
  }
  const int64_t free = GetDriveFreeSpace(root);
  ComboBox2->Items().Add(free < 0 ? root + " (?)" : root + " (" + SizeText(static_cast<uint64_t>(free)) + ")");
}

void TBackUpForm::CreateDestinationList() {
  try {
    GetDriveList();
    const std::string remembered = ComboBox2->Text();
    ComboBox2->Clear();
    ComboBox3->Clear();
    ComboBox3->SetEnabled(false);
    CheckBox2->SetEnabled(false);
    ImageList2->Clear();
    ImageList4->Clear();
    for (const std::string& root : LogicalDrives) {
      const uint32_t type = DriveType(root);
      if (type != DRIVE_FIXED && type != DRIVE_CDROM && type != DRIVE_RAMDISK) continue;
      if (IsDestinationCandidate(root)) AddDestination(root);
    }
    // The old choice returns only if its whole text, free space included, is found again;
    // otherwise the index is -1 and no destination is selected.
    ComboBox2->SetItemIndex(ComboBox2->Items().IndexOf(remembered));
    UpdateRescueControls();
  } catch (const std::exception&) {
  }
}

void TBackUpForm::UpdateRescueControls() {
  CheckBox2->SetEnabled(MatchesMask(ComboBox2->Text(), "*:\\ (*"));
  // Reads the enabled state set on the line above, so the order matters.
  ComboBox3->SetEnabled(CheckBox2->Checked() && CheckBox2->Enabled());
}

void TBackUpForm::ComboBox2Change(TObject*) {
  Application->HintHidePause = 10000;
  ComboBox2->SetHint(ComboBox2->Text());
  // Choosing a disc drive enables the erase option and ticks it; choosing a volume clears and
  // disables it.
  const bool disc = DriveType(ComboBox2->Text().substr(0, 3)) == DRIVE_CDROM;
  CheckBox1->SetEnabled(disc);
  CheckBox1->SetChecked(disc);
  UpdateRescueControls();
  EnabledFinishButton();
}

void TBackUpForm::CheckBox2Click(TObject*) {
  ComboBox3->SetEnabled(CheckBox2->Checked());
  EnabledFinishButton();
}

void TBackUpForm::ComboBox3Change(TObject*) { EnabledFinishButton(); }

// Called from every draw handler, so a rescue tick cannot outlast an empty recorder list once
// anything is repainted.
void TBackUpForm::DropRescueWithoutRecorder() {
  if (ComboBox3->Items().Count() != 0) return;
  CheckBox2->SetChecked(false);
  CheckBox2->SetEnabled(false);
  ComboBox3->SetEnabled(false);
}
