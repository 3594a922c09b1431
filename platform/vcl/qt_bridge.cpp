/*
 * Converts text, colours and fonts between the layer's types and Qt's, text one byte or UTF-16
 * unit at a time.
 */
#include "platform/vcl/qt_bridge.h"

#include "platform/nt/crt.h"

QString ToQString(const std::string& ansi) {
  QString text;
  text.reserve(static_cast<qsizetype>(ansi.size()));
  for (char c : ansi) text.append(QChar(static_cast<char16_t>(PlatAnsiToWide(static_cast<UCHAR>(c)))));
  return text;
}

std::string FromQString(const QString& text) {
  std::string ansi;
  ansi.reserve(static_cast<size_t>(text.size()));
  // Each UTF-16 unit gives one byte, so a surrogate pair gives two.
  for (QChar c : text) ansi.push_back(static_cast<char>(PlatWideToAnsi(c.unicode())));
  return ansi;
}

QColor ToQColor(TColor color) {
  const TColor rgb = ColorToRGB(color);
  // Red is the low byte: 0x0000FF becomes pure red.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

QFont ToQFont(const TFont& font) {
  QFont f(ToQString(font.Name()));
  // A positive Height is in pixels; otherwise Size is used, in points.
  if (font.Height() > 0) f.setPixelSize(font.Height());
  else f.setPointSize(font.Size());
  f.setBold(font.Style() & fsBold);
  f.setItalic(font.Style() & fsItalic);
  f.setUnderline(font.Style() & fsUnderline);
  f.setStrikeOut(font.Style() & fsStrikeOut);
  return f;
}
