// The wizard's custom draws: usage bars and ticked captions in the list, icons and the fit of
// the backup in the destination entries.
#include <algorithm>

#include "frontend/backup_form.h"
#include "frontend/partition_info.h"
#include "platform/win32/win32.h"

namespace {

// The frame is drawn first and the fill then covers only its inside, so this colour stays visible
// as a one-pixel border.
constexpr TColor kBarFrame = RGB(128, 128, 128);
constexpr TColor kBarFill = RGB(166, 202, 240);

// Fills the entry, draws its icon and sets the font for its text.
void DrawEntryBackground(TComboBox* box, const TImageList* icons, int index, const TRect& rect) {
  TCanvas& canvas = box->Canvas;
  canvas.FillRect(rect);
  // The entry's index picks the icon, so the image list must hold exactly one image per entry, in
  // the same order as the box.
  icons->Draw(canvas, rect.Left, rect.Top, index);
}

}  // namespace

// Paints a usage bar and percentage beside each partition row, then sets the caption's font;
// whole-drive rows get only the font.
void TBackUpForm::ListView1AdvancedCustomDrawItem(TListView* sender, TListItem* item, TCustomDrawState, TCustomDrawStage,
                                                  bool&) {
  DropRescueWithoutRecorder();
  TCanvas& canvas = sender->Canvas;
  if (!DriveMode()) {
    const int i = item->Index();
    const int used = usedPercents_.GetDriveUsedPercent(item->Caption());
    const TColor background = canvas.Brush.Color;
    canvas.Brush.Color = kBarFrame;
    // The bar is placed by row index at a fixed 17 pixels a row: row 0 is framed from y 21 to 31,
    // row 2 from 55 to 65.
    canvas.FrameRect(Rect(63, 17 * i + 21, 83, 17 * i + 31));
    canvas.Brush.Color = kBarFill;
    // One pixel stands for five percent: 50 ends at x 72 and 100 at 82, just inside the frame.
    // Below 15 the sum is 64 or less, and max keeps the rectangle empty instead of inverted.
    canvas.FillRect(Rect(64, 17 * i + 22, std::max(64, used / 5 + 62), 17 * i + 30));
    const int size = canvas.Font.Size(), height = canvas.Font.Height();
    canvas.Brush.Style = bsClear;
    canvas.Font.SetSize(6);
    canvas.Font.SetStyle(0);
    canvas.Font.SetColor(clBlack);
    canvas.TextOut(88, 17 * i + 19, std::to_string(used) + "%");
    if (height != 0) canvas.Font.SetHeight(height);
    else canvas.Font.SetSize(size);
    // The whole brush is put back because both its colour and its style were changed above.
    canvas.Brush = TBrush{background, bsSolid};
  }
  canvas.Font.SetStyle(fsBold);
  canvas.Font.SetColor(item->Checked() ? clGreen : clBlack);
}

void TBackUpForm::ListView1CustomDrawSubItem(TListView* sender, TListItem*, int subItem, TCustomDrawState, bool&) {
  DropRescueWithoutRecorder();
  // Removes the bold that the row handler leaves on this same canvas.
  sender->Canvas.Font.SetStyle(0);
  sender->Canvas.Font.SetColor(subItem == 2 ? clGray : clBlack);
}

void TBackUpForm::ComboBox2DrawItem(TComboBox* control, int index, TRect rect, TOwnerDrawState state) {
  DropRescueWithoutRecorder();
  DrawEntryBackground(control, ImageList2, index, rect);
  TCanvas& canvas = control->Canvas;
  const std::string text = control->Items()[index];
  const std::string root = text.substr(0, 3);
  if (GetDriveTypeA(root.c_str()) == DRIVE_CDROM) {
    canvas.Font.SetStyle(0);
    canvas.Font.SetColor(clBlack);
  } else {
    // An exact match does not count as fitting, and a negative free space, which AddDestination
    // shows as "(?)", never does.
    const bool fits = GetDriveFreeSpace(root) > TotalBackupSize;
    canvas.Font.SetStyle(fits ? fsBold : 0);
    canvas.Font.SetColor(fits ? clBlack : clGray);
  }
  // Comes after the fit colours so that it overrides them; bold still marks a fitting volume when
  // selected.
  if (state & odSelected) canvas.Font.SetColor(clWhite);
  canvas.Brush.Style = bsClear;
  canvas.TextOut(rect.Left + ImageList2->Width() + 2, rect.Top, text);
}

void TBackUpForm::ComboBox3DrawItem(TComboBox* control, int index, TRect rect, TOwnerDrawState state) {
  DropRescueWithoutRecorder();
  DrawEntryBackground(control, ImageList4, index, rect);
  TCanvas& canvas = control->Canvas;
  canvas.Font.SetStyle(0);
  canvas.Font.SetColor((state & odSelected) ? clWhite : control->Enabled() ? clBlack : clGray);
  canvas.Brush.Style = bsClear;
  canvas.TextOut(rect.Left + ImageList4->Width() + 2, rect.Top, control->Items()[index]);
}
