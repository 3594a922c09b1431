// Common controls: the progress bar and the report-style list view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/stdctrls.h"

class TImageList;

// Position is kept inside [Min, Max], as the control holds it.
class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* owner);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetRange(int min, int max);
  void SetPosition(int position);

 private:
  int min_ = 0, max_ = 100, position_ = 0;
};

class TListView;

class TListItem {
 public:
  TListItem(TListView* owner);
  ~TListItem();
  TListItem(const TListItem&) = delete;
  TListItem& operator=(const TListItem&) = delete;

  int Index() const;
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // Column 1 on; changing it redraws the row and fires the list's OnChange.
  TStrings& SubItems() { return subItems_; }
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  bool Selected() const;
  void SetSelected(bool selected);
  bool Focused() const;
  void SetFocused(bool focused);
  void* Data = nullptr;

 private:
  friend class TListView;
  TListView* owner_;
  std::string caption_;
  TStrings subItems_;
  bool checked_ = false;
  int imageIndex_ = -1;
};

struct TListColumn {
  std::string Caption;
  int Width = 50;
  TAlignment Alignment = taLeftJustify;
  bool AutoSize = false;  // takes the width the other columns leave
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemChange { ctText, ctImage, ctState };
enum TCustomDrawStateFlag : uint8_t { cdsSelected = 1, cdsFocused = 2, cdsDisabled = 4, cdsChecked = 8 };
using TCustomDrawState = uint8_t;
enum TCustomDrawStage { cdPrePaint, cdPostPaint };

using TLVChangeEvent = std::function<void(TObject* sender, TListItem* item, TItemChange change)>;
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;
using TLVCustomDrawItemEvent =
    std::function<void(TListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw)>;
using TLVAdvancedCustomDrawItemEvent = std::function<void(TListView* sender, TListItem* item, TCustomDrawState state,
                                                          TCustomDrawStage stage, bool& defaultDraw)>;
using TLVCustomDrawSubItemEvent = std::function<void(TListView* sender, TListItem* item, int subItem,
                                                     TCustomDrawState state, bool& defaultDraw)>;

// A report-style list. Rows start HeaderHeight pixels below the client area's top, RowHeight
// apart (the small images' height when that is more). Draw handlers get Canvas in the list's
// client coordinates with the list's font; what they leave in Canvas.Font draws the cell's
// text unless they clear defaultDraw. OnChange fires on every change of the rows: one added
// or removed, a caption, sub-item, tick or image changed, by the user or the program.
class TListView : public TWinControl {
 public:
  static constexpr int HeaderHeight = 18;
  static constexpr int DefaultRowHeight = 17;

  explicit TListView(TComponent* owner);
  ~TListView() override;

  // Columns: added before rows.
  TListColumn* AddColumn(const std::string& caption, int width, TAlignment alignment = taLeftJustify);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TListColumn& Column(int index) { return *columns_.at(index); }
  void ColumnsChanged();

  TListItem* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TListItem* Item(int index) const { return items_.at(index).get(); }
  void Delete(int index);
  void Clear();

  TViewStyle ViewStyle = vsReport;
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool on);
  void SetRowSelect(bool on);
  bool ReadOnly = true;
  void SetColumnClick(bool on);
  TImageList* SmallImages() const { return smallImages_; }
  void SetSmallImages(TImageList* images);
  int RowHeight() const;

  TListItem* Selected() const;
  // None clears the selection.
  void SetSelected(TListItem* item);
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* item);

  TLVChangeEvent OnChange;
  TLVSelectItemEvent OnSelectItem;
  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
  TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
  TCanvas Canvas;

  // The layer's own.
  QPoint ClientOrigin() const override;
  void ItemChanged(TListItem* item, TItemChange change);
  int IndexOf(const TListItem* item) const;
  struct Parts;
  Parts& Internals() const { return *parts_; }

 private:
  std::vector<std::unique_ptr<TListColumn>> columns_;
  std::vector<std::unique_ptr<TListItem>> items_;
  bool checkboxes_ = false;
  TImageList* smallImages_ = nullptr;
  std::unique_ptr<Parts> parts_;
};
