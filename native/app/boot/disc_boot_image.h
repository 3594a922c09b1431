// The boot image of every disc, assembled from disc_boot.asm at build time.
#pragma once

#include "platform/nt/ntdef.h"

constexpr ULONG kDiscBootImageSize = 2048;
extern const UCHAR DiscBootImage[kDiscBootImageSize];
