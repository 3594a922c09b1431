// Controls: a TControl wraps one Qt widget; a TWinControl parents others. Geometry is in the
// parent's client coordinates. Key events carry the platform's virtual-key codes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

class QEvent;
class TWinControl;
class TForm;

using WORD = uint16_t;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;

// Virtual-key codes; letters and digits are their upper-case characters.
constexpr WORD VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
               VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25,
               VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
               VK_F1 = 0x70;

class TControl : public TComponent {
 public:
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // The form this control sits on (itself for a form), or none.
  TForm* ParentForm();

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool ShowHint = false;
  TFont& Font() { return font_; }
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // Throws when the control cannot take the focus (disabled or hidden), as the VCL does.
  void SetFocus();
  bool Focused() const;
  bool CanFocus() const;
  void Invalidate();
  void Repaint();
  void Refresh() { Repaint(); }

  TNotifyEvent OnClick, OnEnter, OnExit;
  TKeyEvent OnKeyDown;

  // The layer's own.
  QWidget* Widget() const { return widget_; }
  // The control whose widget is w or holds it, nearest first; none for a foreign widget.
  static TControl* FromWidget(QWidget* w);
  void KeyDown(WORD& key, TShiftState shift);

 protected:
  TControl(TComponent* owner, QWidget* widget);
  // Events of the control's own widget; true stops the event.
  virtual bool HandleEvent(QEvent* event);
  virtual void ApplyFont();
  virtual void ApplyColor();
  void PlaceWidget();

 private:
  friend class ControlHook;
  friend class TWinControl;
  QPointer<QWidget> widget_;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 75, height_ = 25;
  bool visible_ = true, enabled_ = true;
  std::string hint_;
  TFont font_;
  TColor color_ = clBtnFace;
  std::unique_ptr<QObject> hook_;
};

class TWinControl : public TControl {
 public:
  ~TWinControl() override;
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }

  // The widget that children go into, and where its client area starts.
  virtual QWidget* ClientWidget() const { return Widget(); }
  virtual QPoint ClientOrigin() const { return QPoint(0, 0); }

 protected:
  using TControl::TControl;

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
};
