/*
 * Builds panels, pictures and bevels on Qt widgets. The panel and the bevel leave painting to
 * QFrame and only choose its shape and shadow, while the picture's widget paints itself, reading
 * the bitmap and the stretch flags from its TImage each time.
 */
#include "platform/vcl/extctrls.h"

#include <QFrame>
#include <QPainter>

#include "platform/vcl/qt_bridge.h"

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new QFrame) {
  // Without this a child widget doesn't fill its background, and the panel's colour would not
  // show.
  Widget()->setAutoFillBackground(true);
  SetBevelOuter(bvRaised);
}

void TPanel::SetBevelOuter(TBevelOuter bevel) {
  auto* frame = static_cast<QFrame*>(Widget());
  frame->setFrameShape(bevel == bvNone ? QFrame::NoFrame : QFrame::Panel);
  frame->setFrameShadow(bevel == bvLowered ? QFrame::Sunken : QFrame::Raised);
}

// Sets the Window role alone; TControl's version changes Base too.
void TPanel::ApplyColor() {
  QPalette palette = Widget()->palette();
  palette.setColor(QPalette::Window, ToQColor(Color()));
  Widget()->setPalette(palette);
}

class ImageWidget : public QWidget {
 public:
  TImage* owner = nullptr;

 protected:
  void paintEvent(QPaintEvent*) override {
    const TBitmap& picture = owner->picture_;
    if (picture.Empty()) return;
    QPainter painter(this);
    QRect target(0, 0, picture.Width(), picture.Height());
    if (owner->Stretch) {
      QSize size = this->size();
      // A 200 by 100 picture in a 100 by 100 control is drawn 100 by 50, against the top left
      // corner.
      if (owner->Proportional) size = QSize(picture.Width(), picture.Height()).scaled(size, Qt::KeepAspectRatio);
      target = QRect(QPoint(0, 0), size);
    }
    painter.drawImage(target, picture.Image());
  }
};

TImage::TImage(TComponent* owner) : TControl(owner, new ImageWidget) {
  static_cast<ImageWidget*>(Widget())->owner = this;
}

TBevel::TBevel(TComponent* owner) : TControl(owner, new QFrame) {
  auto* frame = static_cast<QFrame*>(Widget());
  frame->setFrameShape(QFrame::HLine);
  frame->setFrameShadow(QFrame::Sunken);
}
