// Standard controls: labels, buttons, check boxes, edits, memos and static texts.
#pragma once

#include <string>

#include "platform/vcl/controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBorderStyle { bsNoBorder, bsSingleBorder };

// '&' in a caption marks the mnemonic letter and is not shown; "&&" shows one '&'.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetWordWrap(bool on);
  void SetAlignment(TAlignment alignment);
};

class TStaticText : public TLabel {
 public:
  using TLabel::TLabel;
};

// A push button. Click sets the form's ModalResult to the button's, then fires OnClick, also
// when called by the program.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int ModalResult = 0;
  void Click();

 protected:
  TButton(TComponent* owner, QWidget* widget);

 private:
  void Connect();
};

// OnClick fires on every change of Checked, the program's included, and only on a change.
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool checked);
};

// OnChange fires on every change of Text, the program's included.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  std::string Text() const;
  void SetText(const std::string& text);
  void SetMaxLength(int length);
  void SetReadOnly(bool on);
  void SetBorderStyle(TBorderStyle style);
  TNotifyEvent OnChange;
};

// Lines shows what the memo holds; changing it changes the memo.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;
  TStrings& Lines() { return lines_; }
  void SetReadOnly(bool on);
  void SetBorderStyle(TBorderStyle style);
  void SetAlignment(TAlignment alignment);

 private:
  TStrings lines_;
};
