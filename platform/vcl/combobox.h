// The combo box. OnClick, then OnChange, fire only on a user's choice (and OnChange on a user's
// typing in an editable box); setting ItemIndex, Text or Items fires nothing. An owner-drawn
// box paints its list entries and its closed face through OnDrawItem.
#pragma once

#include <string>

#include "platform/vcl/controls.h"

enum TComboBoxStyle { csDropDown, csDropDownList, csOwnerDrawFixed };

enum TOwnerDrawFlag : uint8_t { odSelected = 1, odFocused = 2, odDisabled = 4, odComboBoxEdit = 8 };
using TOwnerDrawState = uint8_t;

class TComboBox;
using TDrawItemEvent = std::function<void(TComboBox* control, int index, TRect rect, TOwnerDrawState state)>;

class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  TStrings& Items() { return items_; }
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The entry shown: the chosen item's text, or what was typed in an editable box.
  std::string Text() const;
  // An editable box takes the text; a list box chooses the item of that text, or none.
  void SetText(const std::string& text);
  void Clear();
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

  TNotifyEvent OnChange;
  TDrawItemEvent OnDrawItem;
  TCanvas Canvas;

  // The layer's own: runs OnDrawItem for one entry on a painter whose origin is the rect's.
  void DrawItem(QPainter* painter, int index, const TRect& rect, TOwnerDrawState state);

 private:
  void SyncItems();
  TStrings items_;
  TComboBoxStyle style_ = csDropDown;
  int itemHeight_ = 16;
  bool syncing_ = false;
};
