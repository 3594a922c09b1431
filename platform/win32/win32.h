// The Win32 subset that the Windows side (Drosmet, Pelquin) calls. Built for Windows, these are the
// platform's own headers; here they are our layer over the simulated machine (docs/ntsim.md,
// "Win32 programs"), with the platform's names, types and semantics.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/win32/types.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/codepage.h"
#include "platform/win32/registry.h"
#include "platform/win32/files.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/security.h"
#include "platform/win32/power.h"
#include "platform/win32/drives.h"
#include "platform/win32/device_io.h"
#include "platform/win32/shell.h"
#include "platform/win32/text_case.h"
#endif
