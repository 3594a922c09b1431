// The canvas draws VCL's way: rectangles leave out their right and bottom edge, text sits with
// its top at the point given, and drawing outside a paint is refused. Image lists scale their
// pictures to their size.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/vcl/imglist.h"
#include "platform/vcl/qt_bridge.h"
#include "platform/vcl/sysutils.h"

namespace {

// Draws into bitmaps held in memory and reads single pixels back, so the edges of each shape are
// tested exactly. Drawing goes through the canvas that TBitmap::Paint hands to its callback; a
// canvas made on its own must throw. The image list test uses the same way, filling a picture,
// adding it and drawing it into a second bitmap.
TEST(Canvas, RectanglesFillsAndLinesKeepTheirPixels) {
  TBitmap bitmap(40, 30);
  bitmap.Paint([](TCanvas& canvas) {
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(0, 0, 10, 10));
    canvas.Pen.Color = clGray;
    canvas.Brush.Color = clSkyBlue;
    canvas.Rectangle(20, 0, 30, 10);
    // A clear brush leaves the inside alone: (2, 22) must keep the white of the new bitmap.
    canvas.Brush.Style = bsClear;
    canvas.Rectangle(0, 20, 5, 25);  // an outline only
    canvas.Pen.Color = clNavy;
    canvas.MoveTo(10, 28);
    canvas.LineTo(20, 28);
  });
  struct Pixel {
    int x, y;
    TColor color;
  };
  // Points in pairs on both sides of an edge: Rectangle(20, 0, 30, 10) has its last grey pixel at
  // (29, 9), so (30, 5) and (25, 10) are still white.
  const Pixel pixels[] = {
      {0, 0, clRed},      {9, 9, clRed},      {10, 9, clWhite},   {9, 10, clWhite},   {20, 0, clGray},
      {29, 9, clGray},    {30, 5, clWhite},   {25, 10, clWhite},  {25, 5, clSkyBlue}, {0, 20, clGray},
      {2, 22, clWhite},   {4, 24, clGray},    {15, 28, clNavy},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(bitmap.Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST(Canvas, TextHasItsTopAtThePointGiven) {
  TBitmap bitmap(60, 40);
  int height = 0;
  bitmap.Paint([&](TCanvas& canvas) {
    canvas.Font.SetHeight(12);
    canvas.Brush.Style = bsClear;
    canvas.TextOut(10, 15, "HH");
    height = canvas.TextHeight("HH");
  });
  // -1 stands for no dark row found yet. The scan goes down row by row, so the first hit is the
  // top and the last one the bottom.
  int top = -1, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      if ((bitmap.Pixel(x, y) & 0xFF) < 128) {
        if (top < 0) top = y;
        bottom = y;
      }
  EXPECT_GE(top, 15);
  EXPECT_LE(bottom, 15 + height);
  EXPECT_GT(bottom, top);
}

TEST(Canvas, DrawingOutsideAPaintThrowsAndFontsMapToTheToolkit) {
  TCanvas canvas;
  EXPECT_THROW(canvas.FillRect(Rect(0, 0, 1, 1)), Exception);
  EXPECT_THROW(canvas.TextOut(0, 0, "x"), Exception);
  TFont font;
  font.SetHeight(12);
  font.SetStyle(fsBold);
  const QFont q = ToQFont(font);
  EXPECT_EQ(q.pixelSize(), 12);
  EXPECT_TRUE(q.bold());
  // Setting a size after a height changes the unit: the toolkit font is then given in points
  // instead of pixels.
  font.SetSize(6);
  EXPECT_EQ(ToQFont(font).pointSize(), 6);
  EXPECT_EQ(ToQString("\x80 \xE4"), QString::fromUtf8("\u20AC \u00E4"));  // code page 1252
  // The euro sign has a place in the code page, byte 0x80; the Chinese character has none and
  // turns into a question mark.
  EXPECT_EQ(FromQString(QString::fromUtf8("\u20AC\u4E2D")), "\x80?");
}

TEST(ImageList, PicturesAreScaledToTheListAndDrawnByIndex) {
  TImageList images(nullptr, 16, 16);
  TBitmap big(32, 32);
  big.Paint([](TCanvas& c) {
    c.Brush.Color = clGreen;
    c.FillRect(Rect(0, 0, 32, 32));
  });
  EXPECT_EQ(images.Add(big), 0);
  EXPECT_EQ(images.Add(TBitmap(8, 8)), 1);
  EXPECT_EQ(images.Image(0).Width(), 16);
  EXPECT_EQ(images.Image(0).Pixel(15, 15), clGreen);
  TBitmap target(40, 20);
  target.Paint([&](TCanvas& c) {
    // A 16 x 16 picture at (20, 2) covers columns 20 to 35 and rows 2 to 17, which the pixels
    // below check at both corners and one step beyond.
    images.Draw(c, 20, 2, 0);
    images.Draw(c, 0, 0, 5);  // no such picture: nothing
  });
  EXPECT_EQ(target.Pixel(20, 2), clGreen);
  EXPECT_EQ(target.Pixel(35, 17), clGreen);
  EXPECT_EQ(target.Pixel(36, 2), clWhite);
  EXPECT_EQ(target.Pixel(0, 0), clWhite);
  images.Delete(1);
  EXPECT_EQ(images.Count(), 1);
  // After the first Delete only index 0 is left. Delete throws for a wrong index, where Draw just
  // does nothing.
  EXPECT_THROW(images.Delete(1), Exception);
  images.Clear();
  EXPECT_EQ(images.Count(), 0);
}

}  // namespace
