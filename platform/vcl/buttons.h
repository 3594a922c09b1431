// Buttons with pictures: the bitmap button and the flat speed button.
#pragma once

#include "platform/vcl/stdctrls.h"

class TBitBtn : public TButton {
 public:
  explicit TBitBtn(TComponent* owner);
  void SetGlyph(const TBitmap& glyph);
  // Pixels between the button's left edge and the glyph; -1 centres glyph and text.
  void SetMargin(int margin);
};

class TSpeedButton : public TButton {
 public:
  explicit TSpeedButton(TComponent* owner);
  void SetFlat(bool flat);
};
