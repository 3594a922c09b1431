/*
 * Passes button settings on to the Qt widget behind each control; the static casts require a
 * QPushButton under TBitBtn and a QToolButton under TSpeedButton.
 */
#include "platform/vcl/buttons.h"

#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

void TBitBtn::SetGlyph(const TBitmap& glyph) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setIcon(QIcon(QPixmap::fromImage(glyph.Image())));
  button->setIconSize(QSize(glyph.Width(), glyph.Height()));
}

// A negative margin clears the style sheet; 4 aligns the text left with 4px of padding.
void TBitBtn::SetMargin(int margin) {
  static_cast<QPushButton*>(Widget())->setStyleSheet(
      margin < 0 ? QString() : QString("text-align: left; padding-left: %1px;").arg(margin));
}

TSpeedButton::TSpeedButton(TComponent* owner) : TButton(owner, new QToolButton) {}

void TSpeedButton::SetFlat(bool flat) { static_cast<QToolButton*>(Widget())->setAutoRaise(flat); }
