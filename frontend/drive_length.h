// A hard drive's full length as the platform's disk-length query gives it: the measure that the
// native program stores for a whole drive, so that a stored drive and a target compare alike.
#pragma once

#include <cstdint>

// Bytes of physical drive number; 0 when it cannot be read.
uint64_t GetHardDriveLength(uint8_t number);
