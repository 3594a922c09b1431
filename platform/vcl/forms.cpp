/*
 * Puts the form and application objects on top of the Qt toolkit. Key events enter at the
 * application's notify, pass through the key router to the form and its controls, and fall back to
 * Qt when nobody takes them. Forms and TApplicationEvents objects enlist themselves with the
 * global Application, which walks those lists to end modal loops, minimize, restore and report
 * errors. The Application therefore has to exist before them and is cleared after the components
 * it owns are gone. A modal form runs its own nested loop, and Close, SetModalResult and Terminate
 * all end it through the same pointer.
 */
#include "platform/vcl/forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <QShortcutEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <optional>

#include "platform/vcl/keys.h"
#include "platform/vcl/qt_bridge.h"
#include "platform/vcl/stdctrls.h"

TApplication* Application = nullptr;

// Keeps a handler's exception from unwinding into the toolkit's event code. With no Application
// there is nobody to report to, and the error is dropped.
void DispatchEvent(TObject* sender, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (Application) Application->HandleException(sender, error);
  } catch (...) {
    if (Application) Application->HandleException(sender, Exception("An unknown error escaped a handler"));
  }
}

// Routes keys as the VCL does: the form first when it previews keys, then the control, then
// the form's default and cancel buttons. A key set to 0 goes no further. The toolkit asks
// whether a key is a shortcut before it delivers it; the preview runs at that first sight, so
// a handled key is neither a shortcut nor a key press afterwards.
class KeyRouter {
 public:
  // Returns true when the key is used up and must not reach Qt. A press normally makes two calls,
  // first with shortcutCheck set and then without; pending_ carries the outcome of the first to
  // the second.
  bool Route(QWidget* target, QKeyEvent* event, bool shortcutCheck) {
    const WORD vk = VirtualKeyOf(event->key());
    TControl* control = TControl::FromWidget(target);
    TForm* form = control ? control->ParentForm() : nullptr;
    // A key without a virtual-key code, or a widget outside a form, is left entirely to the
    // toolkit.
    if (!vk || !form) return false;
    const TShiftState shift = ShiftStateOf(event->modifiers());
    WORD key = vk;
    if (shortcutCheck) {
      // Recorded even when the form does not preview, so that the press which follows can be
      // matched to this check.
      pending_ = Pending{event->key(), event->modifiers(), target, false};
      if (form->KeyPreview) form->KeyDown(key, shift);
      pending_->handled = key == 0;
      if (key == 0) event->accept();
      return key == 0;
    }
    // Key, modifiers and widget must all agree; otherwise the press counts as new and the form
    // previews it below. The QPointer turns null if the widget dies in between, so a new widget at
    // the same address cannot match.
    const bool previewed = pending_ && pending_->key == event->key() && pending_->modifiers == event->modifiers() &&
                           pending_->target == target;
    const bool handledEarlier = previewed && pending_->handled;
    // The record serves one press only. It is dropped before any handler below runs, since a
    // handler may pump messages and route further keys.
    pending_.reset();
    if (handledEarlier) return true;
    if (form->KeyPreview && !previewed) form->KeyDown(key, shift);
    // When the form itself has the focus and previews keys, it has already seen this one, so it is
    // not called a second time.
    if (key && (control != form || !form->KeyPreview)) control->KeyDown(key, shift);
    if (!key) return true;
    // A focused button keeps Enter for itself: with the focus on another button, the default
    // button is not clicked.
    if (key == VK_RETURN && form->DefaultButton && !qobject_cast<QAbstractButton*>(target) &&
        form->DefaultButton->Enabled() && form->DefaultButton->Visible()) {
      form->DefaultButton->Click();
      return true;
    }
    if (key == VK_ESCAPE && form->CancelButton && form->CancelButton->Enabled()) {
      form->CancelButton->Click();
      return true;
    }
    return false;
  }

 private:
  struct Pending {
    int key;
    Qt::KeyboardModifiers modifiers;
    QPointer<QWidget> target;
    bool handled;
  };
  std::optional<Pending> pending_;
};

namespace {

// The toolkit's application, with every key seen once at its first receiver.
class VclQtApplication : public QApplication {
 public:
  VclQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  KeyRouter router;

  bool notify(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Qt also sends keys to objects that are not widgets, such as its window objects; those pass
    // through, and the cast below relies on this test.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && receiver->isWidgetType()) {
      if (router.Route(static_cast<QWidget*>(receiver), static_cast<QKeyEvent*>(event),
                       type == QEvent::ShortcutOverride))
        return true;
    }
    // A mnemonic acts at once, as the platform's does, not after the toolkit's animation.
    if (type == QEvent::Shortcut && receiver->isWidgetType()) {
      auto* button = qobject_cast<QAbstractButton*>(static_cast<QWidget*>(receiver));
      // An ambiguous mnemonic, shared by several widgets, is left to Qt. A disabled button still
      // uses up its mnemonic but is not clicked.
      if (button && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (button->isEnabled()) button->click();
        return true;
      }
    }
    return QApplication::notify(receiver, event);
  }
};

}  // namespace

// ---- TForm ---------------------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner, new QWidget(nullptr, Qt::Window)) {
  // The base method is named explicitly, so a new form starts hidden without going through
  // TForm::SetVisible and its window calls.
  TControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
  if (Application) Application->forms_.push_back(this);
}

TForm::~TForm() {
  if (modalLoop_) modalLoop_->quit();
  if (Application) {
    // Both references go here, because Application would otherwise keep pointers to a destroyed
    // form.
    std::erase(Application->forms_, this);
    if (Application->MainForm == this) Application->MainForm = nullptr;
  }
}

std::string TForm::Caption() const { return FromQString(Widget()->windowTitle()); }
void TForm::SetCaption(const std::string& caption) { Widget()->setWindowTitle(ToQString(caption)); }

int TForm::ClientWidth() const { return Widget()->width(); }
int TForm::ClientHeight() const { return Widget()->height(); }
void TForm::SetClientWidth(int width) { SetBounds(Left(), Top(), width, ClientHeight()); }
void TForm::SetClientHeight(int height) { SetBounds(Left(), Top(), ClientWidth(), height); }

void TForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  Widget()->setGeometry(left, top, width, height);
  // Only a sizeable border lets the user change the size.
  if (borderStyle_ == bsSizeable) {
    // Lifts the fixed size that an earlier border style may have left on the widget.
    Widget()->setMinimumSize(0, 0);
    Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    Widget()->setFixedSize(width, height);
  }
}

// Builds the flags anew from the style, carrying over only the stay-on-top bit that SetFormStyle
// owns. That bit is added last because bsDialog replaces the flags set before it.
void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  Qt::WindowFlags flags = Qt::Window;
  if (style == bsNone) flags |= Qt::FramelessWindowHint;
  if (style == bsDialog) flags = Qt::Dialog;
  flags |= Widget()->windowFlags() & Qt::WindowStaysOnTopHint;
  SetWindowFlags(flags);
  // Applies the size limits of the new style, which SetBounds reads from borderStyle_; the field
  // must be set by then.
  SetBounds(Left(), Top(), Width(), Height());
}

void TForm::SetFormStyle(TFormStyle style) {
  Qt::WindowFlags flags = Widget()->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
  SetWindowFlags(flags);
}

// New window flags hide a window; a shown form stays shown.
void TForm::SetWindowFlags(Qt::WindowFlags flags) {
  Widget()->setWindowFlags(flags);
  if (Visible()) Widget()->show();
}

// Qt takes an opacity from 0 to 1, so a value of 51 becomes 0.2. Switching the blend off makes the
// window opaque but keeps the value for the next time.
void TForm::SetAlphaBlend(bool on) {
  alphaBlend_ = on;
  Widget()->setWindowOpacity(on ? alphaValue_ / 255.0 : 1.0);
}

void TForm::SetAlphaBlendValue(uint8_t value) {
  alphaValue_ = value;
  if (alphaBlend_) Widget()->setWindowOpacity(value / 255.0);
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates s = Widget()->windowState();
  // Qt can report both bits for a maximized window that was then minimized; minimized wins.
  if (s & Qt::WindowMinimized) return wsMinimized;
  if (s & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  // Clears just these two bits, so other states in the set survive.
  Qt::WindowStates s = Widget()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (state == wsMinimized) s |= Qt::WindowMinimized;
  if (state == wsMaximized) s |= Qt::WindowMaximized;
  Widget()->setWindowState(s);
}

void TForm::Center() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // On an area of 1920 by 1040 at (0, 0), a form of 320 by 240 lands at (800, 400). The area's own
  // origin is added because a taskbar can shift it.
  SetBounds(area.x() + (area.width() - Width()) / 2, area.y() + (area.height() - Height()) / 2, Width(), Height());
}

void TForm::SetVisible(bool visible) {
  if (visible == Visible()) return;
  // The state is recorded before OnShow, so a handler already sees the form as visible. Centring
  // comes after OnShow and thus uses a size the handler may have changed.
  TControl::SetVisible(visible);
  if (visible) {
    FireEvent(this, OnShow, this);
    if (Position == poScreenCenter) Center();
    Widget()->show();
    Widget()->activateWindow();
  } else {
    Widget()->hide();
  }
}

void TForm::Close() {
  // A modal form is not hidden here. The result ends the nested loop, and ShowModal then asks
  // OnClose, so the question is put once.
  if (modalLoop_) {
    SetModalResult(mrCancel);
    return;
  }
  // The default stands when no handler changes it, so a form without OnClose simply hides.
  TCloseAction action = caHide;
  FireEvent(this, OnClose, this, action);
  if (action == caNone) return;
  if (action == caMinimize) {
    SetWindowState(wsMinimized);
    return;
  }
  Hide();
  if (Application && Application->MainForm == this) Application->Terminate();
}

void TForm::SetModalResult(int result) {
  modalResult_ = result;
  // Setting mrNone leaves the loop running; another value ends it, and ShowModal decides whether
  // the form really closes.
  if (modalLoop_ && result != mrNone) modalLoop_->quit();
}

int TForm::ShowModal() {
  if (modalLoop_ || Visible()) throw Exception("Cannot make a visible window modal");
  modalResult_ = mrNone;
  // A QPointer, because that window may be destroyed while the modal form is up.
  const QPointer<QWidget> activeBefore = QApplication::activeWindow();
  // Qt applies a change of modality when a window is shown, so this has to come before Show.
  Widget()->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  modalLoop_ = &loop;
  Show();
  for (;;) {
    // An OnShow handler may already have set a result or terminated the application. Quitting a
    // loop that has not started has no effect, so exec is skipped in that case.
    if (modalResult_ == mrNone && !(Application && Application->Terminated())) loop.exec();
    // The end of the application does not ask OnClose; a form still without a result reports
    // mrCancel.
    if (Application && Application->Terminated()) {
      if (modalResult_ == mrNone) modalResult_ = mrCancel;
      break;
    }
    TCloseAction action = caHide;
    FireEvent(this, OnClose, this, action);
    if (action != caNone) break;
    // OnClose refused, so the result is taken back and the loop runs again. Without this the next
    // pass would skip exec and ask at once.
    modalResult_ = mrNone;
  }
  // The loop is a local variable, so the pointer must not outlive this call.
  modalLoop_ = nullptr;
  Hide();
  Widget()->setWindowModality(Qt::NonModal);
  // As on the platform, the window that was active before the modal one gets the activation back.
  if (activeBefore && activeBefore->isVisible()) activeBefore->activateWindow();
  return modalResult_;
}

bool TForm::HandleEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      // The user's close request: the form decides, the toolkit never closes on its own.
      event->ignore();
      // Returning true keeps the event, already ignored, from the base class.
      Close();
      return true;
    case QEvent::WindowActivate:
      FireEvent(this, OnActivate, this);
      break;
    case QEvent::Resize:
      FireEvent(this, OnResize, this);
      break;
    case QEvent::WindowStateChange:
      FireEvent(this, OnResize, this);
      // Lets the application notice when one of its windows leaves the minimized state.
      if (Application) Application->FormStateChanged(this);
      break;
    default:
      break;
  }
  return TWinControl::HandleEvent(event);
}

// ---- TApplicationEvents ----------------------------------------------------------------------

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
  if (Application) Application->events_.push_back(this);
}

TApplicationEvents::~TApplicationEvents() {
  if (Application) std::erase(Application->events_, this);
}

// ---- TApplication ----------------------------------------------------------------------------

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
  if (Application) throw Exception("An application exists already");
  qt_ = std::make_unique<VclQtApplication>(argc, argv);
  // The end of the run is decided by Terminate, not by Qt when its last window closes.
  qt_->setQuitOnLastWindowClosed(false);
  Application = this;
}

TApplication::~TApplication() {
  // Forms and components go while the toolkit still exists.
  while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
  // Windows freed while shown are deleted by a message of their own; they go before the toolkit.
  QCoreApplication::sendPostedEvents();
  // Stays set until here because the destructors above use it to take themselves off the lists.
  Application = nullptr;
}

void TApplication::Run() {
  if (MainForm) MainForm->Show();
  while (!terminated_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::Terminate() {
  // ShowModal and Run both test this flag once their waiting ends; quitting the loops alone would
  // not stop them.
  terminated_ = true;
  for (TForm* form : forms_)
    if (form->modalLoop_) form->modalLoop_->quit();
  QCoreApplication::postEvent(qt_.get(), new QEvent(QEvent::User));  // wakes Run
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::Minimize() {
  // Tells a minimized application from a single form the user minimized; only the former leads to
  // OnRestore.
  minimized_ = true;
  for (TForm* form : forms_)
    if (form->Visible()) form->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  for (TForm* form : forms_)
    if (form->Visible() && form->WindowState() == wsMinimized) form->SetWindowState(wsNormal);
  // If a window's state change has already reported the restore, the flag is clear and this is
  // skipped, so OnRestore is not fired twice.
  if (minimized_) FormStateChanged(nullptr);
}

void TApplication::FormStateChanged(TForm* form) {
  if (!minimized_ || (form && form->WindowState() == wsMinimized)) return;
  // Cleared before the handlers run, so state changes they cause return at the test above.
  minimized_ = false;
  FireEvent(this, OnRestore, this);
  // Walks a copy, since a handler may create another TApplicationEvents and grow the list.
  for (TApplicationEvents* events : std::vector<TApplicationEvents*>(events_))
    FireEvent(events, events->OnRestore, events);
}

void TApplication::HandleException(TObject* sender, const std::exception& error) {
  // A handler of the error event that fails itself has nobody left to tell.
  try {
    // Called directly, not through DispatchEvent, which would send a failure straight back here. A
    // handler that throws also ends the round for those after it.
    if (OnException) OnException(sender, error);
    for (TApplicationEvents* events : std::vector<TApplicationEvents*>(events_))
      if (events->OnException) events->OnException(sender, error);
  } catch (...) {
  }
}
