/*
 * Shows a list of items in columns by laying a flat model over Qt's tree view. The items and
 * columns belong to TListView; the model stores nothing and reads them whenever the view asks. A
 * change to an item travels through ItemChanged, which has the view refresh the row and then fires
 * OnChange. Adding and removing rows must happen between the model's begin and end calls, so the
 * view never works with a stale count. The delegate gives custom draw handlers their turn before
 * it paints a cell itself.
 */
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qt_bridge.h"
#include "platform/vcl/sysutils.h"

namespace {

class ListModel : public QAbstractTableModel {
 public:
  explicit ListModel(TListView* list) : list_(list) {}

  // Rows have no children, so a valid parent reports none; this keeps the tree flat.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : list_->Count(); }
  int columnCount(const QModelIndex& parent) const override {
    // Reports at least one column, so captions show even before a column is added.
    return parent.isValid() ? 0 : std::max(1, list_->ColumnCount());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // The view may still hold an index to a row that is gone, so the row is checked against the
    // live count.
    if (!index.isValid() || index.row() >= list_->Count()) return {};
    TListItem* item = list_->Item(index.row());
    const int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
        if (column == 0) return ToQString(item->Caption());
        // Sub-items start at the second column: column 1 shows sub-item 0. A row with fewer
        // sub-items than columns leaves the rest blank.
        if (column - 1 < item->SubItems().Count()) return ToQString(item->SubItems()[column - 1]);
        return {};
      case Qt::CheckStateRole:
        if (column == 0 && list_->Checkboxes()) return item->Checked() ? Qt::Checked : Qt::Unchecked;
        return {};
      case Qt::DecorationRole:
        // An item whose image index lies outside the image list is drawn without a picture.
        if (column == 0 && list_->SmallImages() && item->ImageIndex() >= 0 &&
            item->ImageIndex() < list_->SmallImages()->Count())
          return list_->SmallImages()->Image(item->ImageIndex()).Image();
        return {};
      case Qt::TextAlignmentRole:
        // The bound matters because columnCount answers 1 when there are no columns at all.
        if (column < list_->ColumnCount() && list_->Column(column).Alignment == taRightJustify)
          return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
      default:
        return {};
    }
  }

  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::CheckStateRole || index.column() != 0 || index.row() >= list_->Count()) return false;
    // This is where a click on a check box arrives. SetChecked itself reports the change through
    // ItemChanged, so no signal is sent from here.
    list_->Item(index.row())->SetChecked(value.toInt() == Qt::Checked);
    return true;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && list_->Checkboxes()) f |= Qt::ItemIsUserCheckable;
    return f;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= list_->ColumnCount()) return {};
    return ToQString(list_->Column(section).Caption);
  }

  // Makes the view read everything again. A reset also drops the selection and the current row,
  // and Qt does so without a selectionChanged signal, so OnSelectItem does not fire.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  // Covers all columns of the row, since a change of state can alter how each cell is drawn.
  void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount({}) - 1)); }
  void BeginInsert(int row) { beginInsertRows({}, row, row); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int row) { beginRemoveRows({}, row, row); }
  void EndRemove() { endRemoveRows(); }

 private:
  TListView* list_;
};

// The header is as high as the rows' offset says.
class ListHeader : public QHeaderView {
 public:
  ListHeader() : QHeaderView(Qt::Horizontal) {}
  QSize sizeHint() const override { return QSize(QHeaderView::sizeHint().width(), TListView::HeaderHeight); }
};

class ListDelegate : public QStyledItemDelegate {
 public:
  ListDelegate(TListView* list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The same height for each row, as setUniformRowHeights requires.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), list_->RowHeight());
  }

  // Runs once for each cell: prepares the canvas, lets the handlers draw or adjust it, then paints
  // the standard cell unless a handler cleared defaultDraw.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.row() >= list_->Count()) return;
    TListItem* item = list_->Item(index.row());
    TCustomDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= cdsSelected;
    if (option.state & QStyle::State_HasFocus) state |= cdsFocused;
    if (!(option.state & QStyle::State_Enabled)) state |= cdsDisabled;
    if (item->Checked()) state |= cdsChecked;

    TCanvas& canvas = list_->Canvas;
    // The canvas is shared by all cells, so font, brush and pen are set afresh; otherwise one
    // cell's handler would colour the next.
    canvas.Font.Assign(list_->Font());
    canvas.Brush = TBrush{list_->Color(), bsSolid};
    canvas.Pen = TPen{};
    bool defaultDraw = true;
    // Saved so that neither the shifted origin nor the handlers' pen and brush reach the standard
    // painting below.
    painter->save();
    // The painter's origin is the viewport's; the canvas's is the client area's.
    const QPoint viewport = static_cast<QAbstractScrollArea*>(list_->Widget())->viewport()->pos();
    const QPoint client = list_->ClientOrigin();
    // With the client area at (1, 1) and the viewport at (1, 21) below the header, the shift is
    // (0, -20), so y = 20 on the canvas is the viewport's top edge.
    painter->translate(client.x() - viewport.x(), client.y() - viewport.y());
    canvas.Bind(painter);
    if (index.column() == 0) {
      FireEvent(list_, list_->OnCustomDrawItem, list_, item, state, defaultDraw);
      FireEvent(list_, list_->OnAdvancedCustomDrawItem, list_, item, state, cdPrePaint, defaultDraw);
    } else {
      FireEvent(list_, list_->OnCustomDrawSubItem, list_, item, index.column(), state, defaultDraw);
    }
    // From here on the canvas refuses to draw, so a handler cannot use the painter later.
    canvas.Release();
    painter->restore();
    if (!defaultDraw) return;
    QStyleOptionViewItem cell(option);
    // Takes over the font and text colour a handler left on the canvas. They survive the base
    // class because the model supplies no font or foreground of its own.
    cell.font = ToQFont(canvas.Font);
    cell.palette.setColor(QPalette::Text, ToQColor(canvas.Font.Color()));
    QStyledItemDelegate::paint(painter, cell, index);
  }

 private:
  TListView* list_;
};

class ListWidget : public QTreeView {
 public:
  TListView* owner = nullptr;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt goes first, so a click handler sees the selection and check mark already updated.
    QTreeView::mouseReleaseEvent(event);
    FireEvent(owner, owner->OnClick, owner);
  }
};

}  // namespace

// Shorthand pointers that own nothing; the model is a child of the view and goes with it.
struct TListView::Parts {
  ListWidget* view;
  ListModel* model;
};

// Builds the view, model and delegate and trims the tree view down to a plain list. The order
// matters: setModel creates the selection model, so the connection at the end can only be made
// after it.
TListView::TListView(TComponent* owner)
    : TWinControl(owner, new ListWidget), parts_(std::make_unique<Parts>()) {
  auto* view = static_cast<ListWidget*>(Widget());
  view->owner = this;
  parts_->view = view;
  parts_->model = new ListModel(this);
  // A Qt view does not own its model, so the parent ensures the model is deleted.
  parts_->model->setParent(view);
  view->setHeader(new ListHeader);
  view->setModel(parts_->model);
  view->setItemDelegate(new ListDelegate(this, view));
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setIndentation(0);
  view->setUniformRowHeights(true);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsClickable(false);
  view->header()->setSectionsMovable(false);
  SetColor(clWindow);
  // A selected row yields one index per column, so only column 0 is counted: a row of three
  // columns gives one event, not three. The row that loses the selection is reported before the
  // one that gains it.
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     for (const QModelIndex& i : deselected.indexes())
                       if (i.column() == 0 && i.row() < Count()) FireEvent(this, OnSelectItem, this, Item(i.row()), false);
                     for (const QModelIndex& i : selected.indexes())
                       if (i.column() == 0 && i.row() < Count()) FireEvent(this, OnSelectItem, this, Item(i.row()), true);
                   });
}

TListView::~TListView() {
  // Child controls and the view go before the rows the view reads.
  while (ControlCount() > 0) delete Controls(ControlCount() - 1);
  // The items are destroyed with this class, before the base class; detached, the view cannot ask
  // for them in between.
  parts_->view->setModel(nullptr);
}

QPoint TListView::ClientOrigin() const {
  const int frame = parts_->view->frameWidth();
  // Only the frame is left out, so the header belongs to the client area and the first row starts
  // below it.
  return QPoint(frame, frame);
}

int TListView::RowHeight() const {
  // Images taller than the default row stretch the rows, while smaller ones leave them alone.
  return smallImages_ ? std::max(DefaultRowHeight, smallImages_->Height()) : DefaultRowHeight;
}

TListColumn* TListView::AddColumn(const std::string& caption, int width, TAlignment alignment) {
  // Each column is allocated separately, so the returned pointer stays valid as more are added.
  columns_.push_back(std::make_unique<TListColumn>(TListColumn{caption, width, alignment, false}));
  ColumnsChanged();
  return columns_.back().get();
}

void TListView::ColumnsChanged() {
  // The reset comes first because the header must know the new number of columns before single
  // sections can be set.
  parts_->model->Reset();
  QHeaderView* header = parts_->view->header();
  for (int i = 0; i < ColumnCount(); ++i) {
    header->setSectionResizeMode(i, columns_[i]->AutoSize ? QHeaderView::Stretch : QHeaderView::Fixed);
    if (!columns_[i]->AutoSize) header->resizeSection(i, columns_[i]->Width);
  }
}

// Appends an empty item and reports it. The pointer returned stays valid until the item is deleted
// or the list cleared.
TListItem* TListView::Add() {
  const int row = Count();
  parts_->model->BeginInsert(row);
  items_.push_back(std::make_unique<TListItem>(this));
  parts_->model->EndInsert();
  TListItem* item = items_.back().get();
  // Comes after EndInsert, since the row must exist for the view before it can be refreshed.
  ItemChanged(item, ctState);
  return item;
}

void TListView::Delete(int index) {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + IntToStr(index) + ")");
  TListItem* item = Item(index);
  // Fired while the item is still in the list, so a handler can read it one last time.
  ItemChanged(item, ctState);
  // The view reacts before the row is gone: a selected row is deselected now, and OnSelectItem can
  // still receive its item.
  parts_->model->BeginRemove(index);
  items_.erase(items_.begin() + index);
  parts_->model->EndRemove();
}

void TListView::Clear() {
  if (items_.empty()) return;
  parts_->model->BeginReset();
  items_.clear();
  parts_->model->EndReset();
  // One event with a null item stands for all of them; clearing an empty list fires none.
  ItemChanged(nullptr, ctState);
}

int TListView::IndexOf(const TListItem* item) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == item) return i;
  // Also the answer for null, or an item of another list.
  return -1;
}

void TListView::ItemChanged(TListItem* item, TItemChange change) {
  if (item) {
    const int row = IndexOf(item);
    // An item that is not in the list, such as one still being built, changes without a refresh or
    // event.
    if (row < 0) return;
    parts_->model->RowChanged(row);
  }
  FireEvent(this, OnChange, this, item, change);
}

void TListView::SetCheckboxes(bool on) {
  checkboxes_ = on;
  // Both the flags and the check marks depend on the setting, so the view has to ask for
  // everything again.
  parts_->model->Reset();
}

void TListView::SetRowSelect(bool on) {
  parts_->view->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TListView::SetColumnClick(bool on) { parts_->view->header()->setSectionsClickable(on); }

void TListView::SetSmallImages(TImageList* images) {
  smallImages_ = images;
  if (images) parts_->view->setIconSize(QSize(images->Width(), images->Height()));
  // The row height may have changed with the images, so the rows are measured again.
  parts_->view->doItemsLayout();
}

TListItem* TListView::Selected() const {
  const QModelIndexList rows = parts_->view->selectionModel()->selectedRows();
  return rows.isEmpty() || rows.first().row() >= Count() ? nullptr : Item(rows.first().row());
}

void TListView::SetSelected(TListItem* item) {
  QItemSelectionModel* selection = parts_->view->selectionModel();
  if (!item) {
    selection->clearSelection();
    return;
  }
  // Replaces the old selection. The Rows flag takes in every column, which selectedRows in
  // Selected() requires.
  selection->select(parts_->model->index(IndexOf(item), 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TListItem* TListView::ItemFocused() const {
  const QModelIndex current = parts_->view->selectionModel()->currentIndex();
  return current.isValid() && current.row() < Count() ? Item(current.row()) : nullptr;
}

void TListView::SetItemFocused(TListItem* item) {
  QItemSelectionModel* selection = parts_->view->selectionModel();
  // NoUpdate moves the focus alone and leaves the selection as it is.
  if (!item) selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  else selection->setCurrentIndex(parts_->model->index(IndexOf(item), 0), QItemSelectionModel::NoUpdate);
}

// ---- TListItem -----------------------------------------------------------------------------

TListItem::TListItem(TListView* owner) : owner_(owner) {
  // The callback holds this item's address, which works because items are allocated singly and do
  // not move when the list grows.
  subItems_.OnChange = [this] { owner_->ItemChanged(this, ctText); };
}

// Keeps the sub-items, destroyed next, from reporting to the list through a half-destroyed item.
TListItem::~TListItem() { subItems_.OnChange = nullptr; }

int TListItem::Index() const { return owner_->IndexOf(this); }

void TListItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  owner_->ItemChanged(this, ctText);
}

void TListItem::SetChecked(bool checked) {
  // Setting the same state again fires nothing, so an OnChange handler may set it without looping.
  // The caption and image setters have no such test.
  if (checked == checked_) return;
  checked_ = checked;
  owner_->ItemChanged(this, ctState);
}

void TListItem::SetImageIndex(int index) {
  imageIndex_ = index;
  owner_->ItemChanged(this, ctImage);
}

bool TListItem::Selected() const { return owner_->Selected() == this; }

void TListItem::SetSelected(bool selected) {
  // Deselecting an item that is not selected leaves another item's selection alone.
  if (selected) owner_->SetSelected(this);
  else if (Selected()) owner_->SetSelected(nullptr);
}

bool TListItem::Focused() const { return owner_->ItemFocused() == this; }

void TListItem::SetFocused(bool focused) {
  // As with the selection, the focus is taken away only if this item has it.
  if (focused) owner_->SetItemFocused(this);
  else if (Focused()) owner_->SetItemFocused(nullptr);
}
