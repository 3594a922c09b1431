// Sleep over the native delay, so that it follows the machine's clock.
#include "platform/win32/shell.h"

#include "platform/win32/internal.h"

WIN32_API void WINAPI Sleep(DWORD dwMilliseconds) {
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(dwMilliseconds) * 10000;
  NtDelayExecution(FALSE, &interval);
}
