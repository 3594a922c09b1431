/*
 * Implements drawing and pictures over Qt's painter and image classes. A canvas owns no painter:
 * whoever runs a paint binds one, the drawing calls fetch it through Painter(), and Release ends
 * its use. Brush, pen and font are plain settings that each call hands to the painter as it needs
 * them. TBitmap::Paint follows the same path with a painter on the bitmap's own image.
 */
#include "platform/vcl/graphics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/vcl/qt_bridge.h"
#include "platform/vcl/sysutils.h"

// Replaces the listed system colours by fixed values and clears the top byte of the rest, so
// 0x01FF0000 becomes 0x00FF0000, plain blue.
TColor ColorToRGB(TColor color) {
  switch (color) {
    case clWindow: return clWhite;
    case clWindowText: return clBlack;
    case clBtnFace: return RGB(240, 240, 240);
    case clHighlight: return RGB(0, 120, 215);
    case clHighlightText: return clWhite;
    case clGrayText: return RGB(109, 109, 109);
    default: return color & 0x00FFFFFF;
  }
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_, size_ = other.size_, height_ = other.height_, style_ = other.style_, color_ = other.color_;
  // One notice for the whole copy, where the separate setters would fire OnChange five times.
  Changed();
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

void TCanvas::Bind(QPainter* painter) { painter_ = painter; }
void TCanvas::Release() { painter_ = nullptr; }

QPainter* TCanvas::Painter() const {
  if (!painter_) throw Exception("Canvas does not allow drawing");
  return painter_;
}

void TCanvas::FillRect(const TRect& rect) {
  if (Brush.Style == bsClear) return;
  Painter()->fillRect(ToQRect(rect), ToQColor(Brush.Color));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  QPainter* p = Painter();
  if (x2 <= x1 || y2 <= y1) return;
  if (Brush.Style != bsClear) p->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(Brush.Color));
  p->setPen(QPen(ToQColor(Pen.Color), Pen.Width));
  // Without this, drawRect would also fill the shape with a brush left on the painter.
  p->setBrush(Qt::NoBrush);
  // Qt's outline reaches one pixel beyond the given width. From x1 = 10 to x2 = 20 the width
  // passed is 9, and a pen of width 1 covers pixels 10 to 19.
  p->drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TCanvas::FrameRect(const TRect& rect) {
  QPainter* p = Painter();
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  p->setPen(QPen(ToQColor(Brush.Color), 1));
  p->setBrush(Qt::NoBrush);
  p->drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
}

void TCanvas::MoveTo(int x, int y) { penX_ = x, penY_ = y; }

void TCanvas::LineTo(int x, int y) {
  QPainter* p = Painter();
  p->setPen(QPen(ToQColor(Pen.Color), Pen.Width));
  p->drawLine(penX_, penY_, x, y);
  // The end becomes the next start, so successive calls draw a connected line.
  penX_ = x, penY_ = y;
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  QPainter* p = Painter();
  const QFont font = ToQFont(Font);
  const QFontMetrics metrics(font);
  const QString q = ToQString(text);
  if (Brush.Style != bsClear)
    p->fillRect(QRect(x, y, metrics.horizontalAdvance(q), metrics.height()), ToQColor(Brush.Color));
  p->setFont(font);
  p->setPen(ToQColor(Font.Color()));
  // Qt places text by its baseline, so the ascent is added: a top of 10 with an ascent of 12 gives
  // a baseline at 22.
  p->drawText(x, y + metrics.ascent(), q);
  penX_ = x + metrics.horizontalAdvance(q), penY_ = y;
}

// Needs no painter, so text can be measured outside a paint.
int TCanvas::TextWidth(const std::string& text) const {
  return QFontMetrics(ToQFont(Font)).horizontalAdvance(ToQString(text));
}

int TCanvas::TextHeight(const std::string&) const { return QFontMetrics(ToQFont(Font)).height(); }

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  if (!bitmap.Empty()) Painter()->drawImage(x, y, bitmap.Image());
}

// The image is allocated even when empty, so the other methods can dereference image_ without a
// test.
TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}
TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }
TBitmap::~TBitmap() = default;
TBitmap::TBitmap(const TBitmap& other) : image_(std::make_unique<QImage>(*other.image_)) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
  *image_ = *other.image_;
  return *this;
}

int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }

void TBitmap::SetSize(int width, int height) {
  // The old picture is not kept: the new one starts all white.
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  *image_ = image;
}

void TBitmap::Paint(const std::function<void(TCanvas&)>& paint) {
  // Qt cannot paint on an image without pixels, so the callback is not called at all.
  if (Empty()) return;
  QPainter painter(image_.get());
  // A new canvas for each call: brush, pen and font start from their defaults and do not carry
  // over.
  TCanvas canvas;
  canvas.Bind(&painter);
  paint(canvas);
  canvas.Release();
}

TColor TBitmap::Pixel(int x, int y) const {
  const QColor c = image_->pixelColor(x, y);
  return RGB(c.red(), c.green(), c.blue());
}
