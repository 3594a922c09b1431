#pragma once

#include "platform/nt/ntdef.h"

// a..z and A..Z give 0..25; every other character gives -1.
int32_t DriveLetterToIndex(WCHAR c);
