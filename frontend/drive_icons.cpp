/*
 * Draws the icons from plain rectangles at run time, without image resources. DriveIcon and
 * HardDriveIcon pass a drawing function to Icon, which prepares a white bitmap and a black pen
 * before calling it.
 */
#include "frontend/drive_icons.h"

#include "platform/win32/win32.h"

namespace {

// FillRect uses the brush alone and draws no frame, whereas Box also outlines in the pen colour.
void Fill(TCanvas& canvas, TColor color, const TRect& rect) {
  canvas.Brush.Color = color;
  canvas.FillRect(rect);
}

// A framed box in the pen colour, filled with color.
void Box(TCanvas& canvas, TColor color, int left, int top, int right, int bottom) {
  canvas.Brush.Color = color;
  canvas.Rectangle(left, top, right, bottom);
}

TBitmap Icon(const std::function<void(TCanvas&)>& draw) {
  TBitmap icon(16, 16);
  icon.Paint([&](TCanvas& canvas) {
    Fill(canvas, clWhite, Rect(0, 0, 16, 16));
    canvas.Pen.Color = clBlack;
    draw(canvas);
  });
  return icon;
}

}  // namespace

TBitmap DriveIcon(uint32_t driveType) {
  return Icon([&](TCanvas& canvas) {
    if (driveType == DRIVE_CDROM) {
      Box(canvas, clSilver, 2, 2, 14, 14);
      Box(canvas, clWhite, 6, 6, 10, 10);
      return;
    }
    Box(canvas, driveType == DRIVE_RAMDISK ? clSkyBlue : clSilver, 1, 5, 15, 12);
    // Right and bottom edges are excluded, so this mark is 2 pixels wide and 1 high.
    Fill(canvas, clGreen, Rect(11, 9, 13, 10));
  });
}

TBitmap HardDriveIcon() {
  return Icon([](TCanvas& canvas) {
    Box(canvas, clGray, 1, 3, 15, 13);
    Fill(canvas, clSilver, Rect(3, 5, 13, 9));
    Fill(canvas, clGreen, Rect(11, 10, 13, 11));
  });
}
