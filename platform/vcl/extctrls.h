// Panels, pictures and bevels.
#pragma once

#include "platform/vcl/controls.h"

enum TBevelOuter { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  void SetBevelOuter(TBevelOuter bevel);

 protected:
  void ApplyColor() override;
};

// Shows a picture, stretched to the control when Stretch is set (keeping its proportions with
// Proportional).
class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  TBitmap& Picture() { return picture_; }
  void PictureChanged() { Invalidate(); }
  bool Stretch = false;
  bool Proportional = false;

 private:
  friend class ImageWidget;
  TBitmap picture_;
};

class TBevel : public TControl {
 public:
  explicit TBevel(TComponent* owner);
};
