// Colours, fonts, brushes, pens, bitmaps and the canvas that draw handlers paint on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPainter;
class QImage;

// 0x00BBGGRR as the VCL keeps it; system colours have the top bit set.
using TColor = int32_t;
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }
constexpr TColor clBlack = RGB(0, 0, 0), clWhite = RGB(255, 255, 255), clRed = RGB(255, 0, 0),
                 clGreen = RGB(0, 128, 0), clGray = RGB(128, 128, 128), clSilver = RGB(192, 192, 192),
                 clSkyBlue = RGB(166, 202, 240), clNavy = RGB(0, 0, 128);
constexpr TColor clWindow = int32_t(0x80000005), clWindowText = int32_t(0x80000008),
                 clBtnFace = int32_t(0x8000000F), clHighlight = int32_t(0x8000000D),
                 clHighlightText = int32_t(0x8000000E), clGrayText = int32_t(0x80000011);
// The colour a system colour stands for here.
TColor ColorToRGB(TColor color);

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;

class TFont {
 public:
  std::function<void()> OnChange;

  const std::string& Name() const { return name_; }
  int Size() const { return size_; }   // points
  // Pixels of the characters' height when set (not 0); it then stands for the size.
  int Height() const { return height_; }
  TFontStyles Style() const { return style_; }
  TColor Color() const { return color_; }
  void SetName(const std::string& name) { name_ = name, Changed(); }
  void SetSize(int points) { size_ = points, height_ = 0, Changed(); }
  void SetHeight(int pixels) { height_ = pixels, Changed(); }
  void SetStyle(TFontStyles style) { style_ = style, Changed(); }
  void SetColor(TColor color) { color_ = color, Changed(); }
  // Copies the face, size, style and colour, not the change event.
  void Assign(const TFont& other);

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::string name_ = "DejaVu Sans";
  int size_ = 8;
  int height_ = 0;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
};

// Draws through a painter while a paint runs; every coordinate is in the client area of the
// control it belongs to. Outside a paint the drawing calls throw.
class TCanvas {
 public:
  TCanvas();
  ~TCanvas();
  TBrush Brush;
  TPen Pen;
  TFont Font;

  // Fills [left, right) x [top, bottom) with the brush.
  void FillRect(const TRect& rect);
  // Outline with the pen and inside with the brush, over [x1, x2) x [y1, y2).
  void Rectangle(int x1, int y1, int x2, int y2);
  void FrameRect(const TRect& rect);  // an outline in the brush colour
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Text with its top-left corner at (x, y), on the brush unless the brush is clear.
  void TextOut(int x, int y, const std::string& text);
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  void Draw(int x, int y, const class TBitmap& bitmap);

  // The layer's own: bind to a painter whose origin is the client area's, until Release.
  void Bind(QPainter* painter);
  void Release();
  QPainter* Painter() const;

 private:
  QPainter* painter_ = nullptr;
  int penX_ = 0, penY_ = 0;
};

// A picture held in memory; its canvas draws on it.
class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap();
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);

  int Width() const;
  int Height() const;
  void SetSize(int width, int height);
  bool Empty() const { return Width() == 0 || Height() == 0; }
  // Runs paint with the bitmap's canvas bound to it.
  void Paint(const std::function<void(TCanvas&)>& paint);
  TColor Pixel(int x, int y) const;
  const QImage& Image() const { return *image_; }

 private:
  std::unique_ptr<QImage> image_;
};
