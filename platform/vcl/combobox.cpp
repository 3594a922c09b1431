/*
 * Wraps a QComboBox whose entries mirror a TStrings. Edits of the list reach the box through
 * SyncItems, and the user's picks and typing come back as events. Changes made by the program run
 * under a QSignalBlocker, so they don't look like the user's. In the owner-drawn style the closed
 * face and the rows of the open list both go through DrawItem, which lends the painter to Canvas
 * for one entry.
 */
#include "platform/vcl/combobox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "platform/vcl/qt_bridge.h"

namespace {

// The box's closed face of an owner-drawn box comes from OnDrawItem.
class ComboWidget : public QComboBox {
 public:
  TComboBox* owner = nullptr;
  bool ownerDrawn = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!ownerDrawn) return QComboBox::paintEvent(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // With nothing chosen there is no entry to pass on, so just the empty box shows.
    if (currentIndex() < 0) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Rows painted by ComboDelegate never carry odComboBoxEdit, so a handler can tell the closed
    // face from a row by it.
    TOwnerDrawState state = odComboBoxEdit;
    if (hasFocus()) state |= odSelected | odFocused;
    if (!isEnabled()) state |= odDisabled;
    owner->DrawItem(&painter, currentIndex(), FromQRect(field), state);
  }
};

class ComboDelegate : public QStyledItemDelegate {
 public:
  ComboDelegate(TComboBox* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TOwnerDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= odSelected;
    if (option.state & QStyle::State_HasFocus) state |= odFocused;
    if (!(option.state & QStyle::State_Enabled)) state |= odDisabled;
    owner_->DrawItem(painter, index.row(), FromQRect(option.rect), state);
  }
  // The width follows the entry's text as usual, while the height is the control's ItemHeight.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), owner_->ItemHeight());
  }

 private:
  TComboBox* owner_;
};

// The cast holds because the constructor gives each TComboBox a ComboWidget.
ComboWidget* Box(const TComboBox* c) { return static_cast<ComboWidget*>(c->Widget()); }

}  // namespace

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner, new ComboWidget) {
  ComboWidget* box = Box(this);
  box->owner = this;
  SetColor(clWindow);
  SetStyle(csDropDown);
  items_.OnChange = [this] { SyncItems(); };
  QObject::connect(box, &QComboBox::activated, [this] {
    FireEvent(this, OnClick, this);
    FireEvent(this, OnChange, this);
  });
}

TComboBox::~TComboBox() { items_.OnChange = nullptr; }

void TComboBox::SyncItems() {
  ComboWidget* box = Box(this);
  const QSignalBlocker block(box);
  // Clearing the box also wipes its edit field, so typed text is saved first and put back below
  // when no entry is chosen.
  const QString typed = box->isEditable() ? box->currentText() : QString();
  // The choice is kept by position, not by text: with index 3, a list cut to four entries keeps 3
  // and one cut to three ends at -1. An index of -1 stays -1, although Qt selects the first entry
  // added to an empty box.
  const int index = box->currentIndex();
  box->clear();
  for (const std::string& item : items_.Lines()) box->addItem(ToQString(item));
  // Changing the list keeps the choice while it still exists, as the list control does.
  box->setCurrentIndex(index < box->count() ? index : -1);
  if (box->isEditable() && box->currentIndex() < 0) box->setEditText(typed);
}

int TComboBox::ItemIndex() const { return Box(this)->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  const QSignalBlocker block(Box(this));
  Box(this)->setCurrentIndex(index >= 0 && index < items_.Count() ? index : -1);
}

std::string TComboBox::Text() const { return FromQString(Box(this)->currentText()); }

void TComboBox::SetText(const std::string& text) {
  ComboWidget* box = Box(this);
  const QSignalBlocker block(box);
  if (box->isEditable()) {
    box->setEditText(ToQString(text));
    return;
  }
  // The comparison is exact, unlike TStrings::IndexOf, which ignores case. The first of several
  // equal items wins, and no match clears the choice.
  int found = -1;
  for (int i = 0; i < items_.Count() && found < 0; ++i)
    if (items_[i] == text) found = i;
  box->setCurrentIndex(found);
}

void TComboBox::Clear() { items_.Clear(); }

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  ComboWidget* box = Box(this);
  const QSignalBlocker block(box);
  box->setEditable(style == csDropDown);
  box->ownerDrawn = style == csOwnerDrawFixed;
  if (box->ownerDrawn) box->setItemDelegate(new ComboDelegate(this, box));
  else box->setItemDelegate(new QStyledItemDelegate(box));
  if (QLineEdit* edit = box->lineEdit()) {
    QObject::connect(edit, &QLineEdit::textEdited, [this] { FireEvent(this, OnChange, this); });
  }
}

void TComboBox::SetItemHeight(int height) {
  itemHeight_ = height;
  // Laying out the list again makes it ask the delegate for the new row height.
  Box(this)->view()->doItemsLayout();
}

// Font and brush are set afresh for each entry, so what a handler leaves in Canvas doesn't colour
// the next one. The painter's own state is saved and restored around the call because Qt goes on
// using it.
void TComboBox::DrawItem(QPainter* painter, int index, const TRect& rect, TOwnerDrawState state) {
  painter->save();
  Canvas.Font.Assign(Font());
  Canvas.Brush = TBrush{(state & odSelected) ? clHighlight : Color(), bsSolid};
  if (state & odSelected) Canvas.Font.SetColor(clHighlightText);
  Canvas.Bind(painter);
  if (OnDrawItem) FireEvent(this, OnDrawItem, this, index, rect, state);
  else {
    Canvas.FillRect(rect);
    Canvas.TextOut(rect.Left + 2, rect.Top, items_[index]);
  }
  Canvas.Release();
  painter->restore();
}
