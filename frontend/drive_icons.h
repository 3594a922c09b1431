// The wizards' icons of our own: the small icons of drive roots by drive type, and the
// hard-drive picture strip.
#pragma once

#include <cstdint>

#include "platform/vcl/graphics.h"

// 16 by 16; a fixed disk, a CD-ROM or a RAM disk (the Win32 drive types), others as a fixed disk.
TBitmap DriveIcon(uint32_t driveType);
// Image 1 of the strip is the one the rows show; image 0 is a spare of the same drawing.
TBitmap HardDriveIcon();
