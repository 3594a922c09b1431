/*
 * Puts the layer's controls on top of Qt widgets. Constructors hand a widget to the base class,
 * and later calls reach it through Widget() with a cast to its type or a base of it. Captions and
 * edit texts live in the widget and cross through ToQString and FromQString; a memo's lines live
 * in lines_ and are pushed to the widget on change. Qt signals come back as OnClick or OnChange
 * through FireEvent or DispatchEvent.
 */
#include "platform/vcl/stdctrls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_bridge.h"

namespace {

Qt::Alignment QtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Shows '&' as the mnemonic mark ("&&" as one '&'), as a VCL label does; no shortcut comes with it.
class LabelWidget : public QLabel {
 protected:
  // Replaces QLabel's painting without calling it, since a QLabel with no buddy would show the '&'
  // itself. Only the text is drawn, so a frame or a pixmap set on the label would not appear.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    int flags = static_cast<int>(alignment()) | Qt::TextShowMnemonic;
    if (wordWrap()) flags |= Qt::TextWordWrap;
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(), foregroundRole());
  }
};

}  // namespace

// ---- TLabel --------------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TControl(owner, new LabelWidget) {
  static_cast<QLabel*>(Widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

std::string TLabel::Caption() const { return FromQString(static_cast<QLabel*>(Widget())->text()); }
void TLabel::SetCaption(const std::string& caption) { static_cast<QLabel*>(Widget())->setText(ToQString(caption)); }
void TLabel::SetWordWrap(bool on) { static_cast<QLabel*>(Widget())->setWordWrap(on); }
void TLabel::SetAlignment(TAlignment alignment) {
  // setAlignment replaces both directions at once, so the top alignment has to be given again.
  static_cast<QLabel*>(Widget())->setAlignment(QtAlignment(alignment) | Qt::AlignTop);
}

// ---- TButton -------------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TButton(owner, new QPushButton) {}

TButton::TButton(TComponent* owner, QWidget* widget) : TWinControl(owner, widget) { Connect(); }

void TButton::Connect() {
  // The cast stops at QAbstractButton, because the protected constructor can be given another kind
  // of button.
  auto* button = static_cast<QAbstractButton*>(Widget());
  QObject::connect(button, &QAbstractButton::clicked, [this] { Click(); });
}

std::string TButton::Caption() const { return FromQString(static_cast<QAbstractButton*>(Widget())->text()); }
void TButton::SetCaption(const std::string& caption) {
  static_cast<QAbstractButton*>(Widget())->setText(ToQString(caption));
}

void TButton::Click() {
  DispatchEvent(this, [this] {
    // A ModalResult of 0 leaves the form alone. The form gets its result before OnClick runs, so
    // the handler can still set another.
    if (TForm* form = ParentForm(); form && ModalResult != 0) form->SetModalResult(ModalResult);
    if (OnClick) OnClick(this);
  });
}

// ---- TCheckBox -----------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new QCheckBox) {
  // Unlike clicked, toggled is also emitted for setChecked, and not when the state stays the same.
  QObject::connect(static_cast<QCheckBox*>(Widget()), &QCheckBox::toggled, [this] { FireEvent(this, OnClick, this); });
}

std::string TCheckBox::Caption() const { return FromQString(static_cast<QCheckBox*>(Widget())->text()); }
void TCheckBox::SetCaption(const std::string& caption) { static_cast<QCheckBox*>(Widget())->setText(ToQString(caption)); }
bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool checked) { static_cast<QCheckBox*>(Widget())->setChecked(checked); }

// ---- TEdit ---------------------------------------------------------------------------------

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit) {
  SetColor(clWindow);
  QObject::connect(static_cast<QLineEdit*>(Widget()), &QLineEdit::textChanged, [this] { FireEvent(this, OnChange, this); });
}

std::string TEdit::Text() const { return FromQString(static_cast<QLineEdit*>(Widget())->text()); }
void TEdit::SetText(const std::string& text) { static_cast<QLineEdit*>(Widget())->setText(ToQString(text)); }
// Zero or less restores Qt's default limit, 32767; passing 0 on would allow no text at all.
void TEdit::SetMaxLength(int length) { static_cast<QLineEdit*>(Widget())->setMaxLength(length > 0 ? length : 32767); }
void TEdit::SetReadOnly(bool on) { static_cast<QLineEdit*>(Widget())->setReadOnly(on); }
void TEdit::SetBorderStyle(TBorderStyle style) { static_cast<QLineEdit*>(Widget())->setFrame(style != bsNoBorder); }

// ---- TMemo ---------------------------------------------------------------------------------

TMemo::TMemo(TComponent* owner) : TWinControl(owner, new QTextEdit) {
  auto* edit = static_cast<QTextEdit*>(Widget());
  edit->setAcceptRichText(false);
  SetColor(clWindow);
  lines_.OnChange = [this, edit] {
    std::string text;
    for (int i = 0; i < lines_.Count(); ++i) text += (i ? "\n" : "") + lines_[i];
    // The alignment is read before the text is replaced and applied again after it. It reaches
    // only the selected paragraphs, hence selectAll; moving the cursor to the start drops the
    // selection.
    const Qt::Alignment alignment = edit->alignment();
    edit->setPlainText(ToQString(text));
    edit->selectAll();
    edit->setAlignment(alignment);
    edit->moveCursor(QTextCursor::Start);
  };
}

// The handler holds a bare pointer to the widget, so it is removed before lines_ and the base
// class are destroyed.
TMemo::~TMemo() { lines_.OnChange = nullptr; }

void TMemo::SetReadOnly(bool on) { static_cast<QTextEdit*>(Widget())->setReadOnly(on); }
void TMemo::SetBorderStyle(TBorderStyle style) {
  static_cast<QTextEdit*>(Widget())->setFrameShape(style == bsNoBorder ? QFrame::NoFrame : QFrame::StyledPanel);
}
void TMemo::SetAlignment(TAlignment alignment) {
  auto* edit = static_cast<QTextEdit*>(Widget());
  edit->selectAll();
  edit->setAlignment(QtAlignment(alignment));
  edit->moveCursor(QTextCursor::Start);
}
