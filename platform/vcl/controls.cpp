/*
 * Ties each control to one Qt widget in both directions. The control holds bounds, visibility,
 * font and colour and pushes them onto the widget; a property on the widget leads back to the
 * control, and an event filter passes the widget's events to HandleEvent. SetParent keeps the Qt
 * hierarchy and the parent's controls_ list in step. Parenting is separate from component
 * ownership, and a control's destructor leaves both lists.
 */
#include "platform/vcl/controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <algorithm>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_bridge.h"
#include "platform/vcl/sysutils.h"

namespace {
const char kControlProperty[] = "vclControl";
}

// Hands the events of a control's widget to the control.
class ControlHook : public QObject {
 public:
  explicit ControlHook(TControl* control) : control_(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    return watched == control_->widget_ && control_->HandleEvent(event);
  }

 private:
  TControl* control_;
};

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
  widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  hook_ = std::make_unique<ControlHook>(this);
  widget_->installEventFilter(hook_.get());
  font_.OnChange = [this] { ApplyFont(); };
  // Inside this constructor the call runs TControl's own ApplyFont; an override in a derived class
  // is reached only by font changes after construction.
  ApplyFont();
}

namespace {

// A shown window may be in the middle of the toolkit's own work: an activation reaches the new
// window first and the one that lost it afterwards, so a window freed by the new one's
// activation handler must outlive that event. It is hidden at once and deleted once the current
// event is done.
void ReleaseWidget(QWidget* widget) {
  QCoreApplication* app = QCoreApplication::instance();
  // Child widgets and hidden windows go at once, and so does everything when no application object
  // is there to run a queued call.
  if (!app || !widget->isWindow() || !widget->isVisible()) {
    delete widget;
    return;
  }
  widget->hide();
  // The QPointer turns null if something else deletes the widget first, and the queued delete then
  // does nothing.
  QMetaObject::invokeMethod(app, [later = QPointer<QWidget>(widget)] { delete later.data(); }, Qt::QueuedConnection);
}

}  // namespace

TControl::~TControl() {
  if (parent_) std::erase(parent_->controls_, this);
  // widget_ is null here if Qt has already deleted the widget, for example along with its Qt
  // parent.
  if (widget_) {
    // The filter and the property are cut before the release, because a shown window outlives this
    // object until the queued delete and must not lead back to it.
    widget_->removeEventFilter(hook_.get());
    widget_->setProperty(kControlProperty, QVariant());
    ReleaseWidget(widget_.data());
  }
}

TControl* TControl::FromWidget(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    const QVariant v = w->property(kControlProperty);
    if (v.isValid()) return static_cast<TControl*>(v.value<void*>());
  }
  return nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
  widget_->setParent(parent_ ? parent_->ClientWidget() : nullptr);
  PlaceWidget();
  // Qt hides a widget when its parent changes, so visibility is applied again. Without a parent
  // the widget stays hidden, whatever visible_ says.
  widget_->setVisible(parent_ && visible_);
}

TForm* TControl::ParentForm() {
  for (TControl* c = this; c; c = c->parent_)
    if (auto* form = dynamic_cast<TForm*>(c)) return form;
  return nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left, top_ = top, width_ = width, height_ = height;
  PlaceWidget();
}

void TControl::PlaceWidget() {
  // Bounds set before there is a parent are only remembered; SetParent places the widget later.
  if (!parent_) return;
  const QPoint origin = parent_->ClientOrigin();
  // With a client origin of (2, 18), Left 10 and Top 5 put the widget at (12, 23).
  widget_->setGeometry(origin.x() + left_, origin.y() + top_, width_, height_);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  if (parent_) widget_->setVisible(visible);
}

void TControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  widget_->setEnabled(enabled);
}

void TControl::SetHint(const std::string& hint) {
  hint_ = hint;
  widget_->setToolTip(ToQString(hint));
  if (Application) widget_->setToolTipDuration(Application->HintHidePause);
}

void TControl::SetColor(TColor color) {
  color_ = color;
  ApplyColor();
}

void TControl::ApplyColor() {
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, ToQColor(color_));
  palette.setColor(QPalette::Base, ToQColor(color_));
  widget_->setPalette(palette);
}

void TControl::ApplyFont() {
  widget_->setFont(ToQFont(font_));
  QPalette palette = widget_->palette();
  const QColor text = ToQColor(font_.Color());
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::ButtonText, text);
  widget_->setPalette(palette);
}

// One hidden or disabled ancestor is enough to refuse the focus, even when this control's own
// flags are set.
bool TControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_ || !c->enabled_) return false;
  return true;
}

void TControl::SetFocus() {
  if (!CanFocus()) throw Exception("Cannot focus a disabled or invisible window");
  widget_->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const {
  // This asks for the focus widget of the control's window, so the answer can be true while
  // another window is active. The ancestor test covers inner widgets, such as the edit field of a
  // combo box.
  const QWidget* focus = widget_->window()->focusWidget();
  return focus && (focus == widget_ || widget_->isAncestorOf(focus));
}

// A scrolled control paints its content in its viewport.
void TControl::Invalidate() {
  widget_->update();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_.data())) area->viewport()->update();
}

void TControl::Repaint() {
  widget_->repaint();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_.data())) area->viewport()->repaint();
}

void TControl::KeyDown(WORD& key, TShiftState shift) { FireEvent(this, OnKeyDown, this, key, shift); }

bool TControl::HandleEvent(QEvent* event) {
  if (event->type() == QEvent::FocusIn) FireEvent(this, OnEnter, this);
  else if (event->type() == QEvent::FocusOut) FireEvent(this, OnExit, this);
  // False lets the widget handle the event as well; the focus handlers only observe it.
  return false;
}

// Deletes the children whoever owns them. Each one erases itself from controls_, which ends the
// loop, and from its owner's list, so the owner doesn't free it again. This runs before ~TControl
// releases the widget they sit in.
TWinControl::~TWinControl() {
  while (!controls_.empty()) delete controls_.back();
}
