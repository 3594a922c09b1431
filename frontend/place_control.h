// Puts a new control of a window straight on the window at the given place.
#pragma once

#include "platform/vcl/forms.h"

template <typename Control>
Control* Place(TForm* form, int left, int top, int width, int height) {
  auto* control = new Control(form);
  control->SetParent(form);
  control->SetBounds(left, top, width, height);
  return control;
}
