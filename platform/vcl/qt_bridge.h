// Inside the layer only: the conversions between our types and Qt's. Text crosses in the
// ANSI code page (1252), as the front end's single-byte strings are kept.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <string>

#include "platform/vcl/graphics.h"

QString ToQString(const std::string& ansi);
std::string FromQString(const QString& text);
QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline TRect FromQRect(const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
