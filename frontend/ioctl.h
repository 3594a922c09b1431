// The unit Ioctl: opening a drive of the machine and asking it one question.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/win32.h"

// The device of that name ("\\.\C:", "\\.\PHYSICALDRIVE0"...), opened with the access given,
// sharing read and write; INVALID_HANDLE_VALUE when it does not open. The caller closes the handle.
HANDLE OpenDevice(const std::string& name, DWORD access);

// "\\.\PHYSICALDRIVE" and the number, opened as OpenDevice does.
HANDLE OpenPhysicalDrive(uint8_t number, DWORD access);

// Asks the device one control code that takes no input and closes the handle, whatever the answer;
// true only when the handle was open, the call succeeded and it filled all size bytes of out.
bool QueryAndClose(HANDLE device, DWORD code, void* out, DWORD size);
