// Inside the layer only: the toolkit's keys as the platform's virtual-key codes.
#pragma once

#include <QKeyEvent>

#include "platform/vcl/controls.h"

// 0 for a key that has no virtual-key code here.
WORD VirtualKeyOf(int qtKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);
