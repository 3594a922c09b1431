/*
 * Paints the product's bitmap in memory: first the band, one filled rectangle per pixel row, then
 * both texts over it, and returns it by value.
 */
#include "frontend/product_picture.h"

TBitmap ProductPicture(int width, int height, int left, int titlePoints) {
  TBitmap picture(width, height);
  picture.Paint([&](TCanvas& canvas) {
    for (int y = 0; y < height; ++y) {
      // From 120 in the top row down to 41 in the last of 353.
      const int shade = 120 - y * 80 / height;
      canvas.Brush.Color = RGB(static_cast<uint8_t>(shade / 3), static_cast<uint8_t>(shade / 2 + 20),
                               static_cast<uint8_t>(shade + 100));
      canvas.FillRect(Rect(0, y, width, y + 1));
    }
    canvas.Brush.Style = bsClear;
    canvas.Font.SetSize(titlePoints);
    canvas.Font.SetStyle(fsBold);
    canvas.Font.SetColor(clWhite);
    canvas.TextOut(left, 40, "ZELMORAN");
    // A 12 point title gives 132 / 16 = 8 points here.
    canvas.Font.SetSize(titlePoints * 11 / 16);
    canvas.Font.SetStyle(0);
    canvas.TextOut(left, 72, "System Backup");
  });
  return picture;
}
