// Our picture of the product: its name on a band that darkens downwards.
#pragma once

#include "platform/vcl/graphics.h"

// The texts begin left pixels from the picture's left edge; the name is titlePoints high.
TBitmap ProductPicture(int width, int height, int left, int titlePoints);
