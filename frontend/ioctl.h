// The unit Ioctl: opening a physical drive of the machine.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

// "\\.\PHYSICALDRIVE" and the number, opened with the access given, sharing read and write;
// INVALID_HANDLE_VALUE when it does not open. The caller closes the handle.
HANDLE OpenPhysicalDrive(uint8_t number, DWORD access);
