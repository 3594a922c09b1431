// The process's error mode: kept and handed back; the machine shows no error boxes.
#include <atomic>

#include "platform/win32/internal.h"

namespace {
std::atomic<UINT> errorMode{0};
}

WIN32_API UINT WINAPI SetErrorMode(UINT uMode) { return errorMode.exchange(uMode); }
