/*
 * Keeps range and position in the object's fields and hands them to a Qt progress bar, clamped.
 */
#include <QProgressBar>
#include <algorithm>

#include "platform/vcl/comctrls.h"

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner, new QProgressBar) {
  auto* bar = static_cast<QProgressBar*>(Widget());
  bar->setTextVisible(false);
  bar->setRange(min_, max_);
  bar->setValue(position_);
}

void TProgressBar::SetRange(int min, int max) {
  // std::clamp needs min_ <= max_, so SetRange(5, 2) gives 5 to 5.
  min_ = min, max_ = std::max(min, max);
  static_cast<QProgressBar*>(Widget())->setRange(min_, max_);
  SetPosition(position_);
}

void TProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  static_cast<QProgressBar*>(Widget())->setValue(position_);
}
