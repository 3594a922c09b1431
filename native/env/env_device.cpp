// Raw volumes and drives.
#include "native/env/env_device.h"

#include <cstring>

#include "native/env/env_file.h"
#include "native/env/env_mem.h"
#include "native/env/env_path.h"
#include "platform/nt/crt.h"

namespace {

// Raw access wants as much as the device grants: write before read-only,
// exclusive before shared.
constexpr ACCESS_MASK kAccessOrder[] = {0xC0000080u, 0x80000080u, 0xC0000000u, 0x80000000u};
// The inner loop runs through these for each access mask, so one pass makes at most 16 opens.
constexpr ULONG kShareOrder[] = {0u, 1u, 2u, 3u};

// Stops at the first combination that opens. Access is the outer loop, so fuller access with
// sharing wins over lesser access held exclusively. When all fail, the status is that of the last
// attempt.
NTSTATUS TryOpen(PCWSTR path, PHANDLE handle) {
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  for (ACCESS_MASK access : kAccessOrder) {
    for (ULONG share : kShareOrder) {
      status = EnvFileOpenW(path, access, share, handle);
      if (EnvStatusSucceeded(status)) return status;
      if (*handle != INVALID_HANDLE_VALUE) {
        EnvFileClose(*handle);
        *handle = INVALID_HANDLE_VALUE;
      }
    }
  }
  return status;
}

}  // namespace

NTSTATUS EnvDeviceOpenW(PCWSTR path, PHANDLE handle) {
  NTSTATUS status = TryOpen(path, handle);
  const size_t length = wcslen(path);
  if (!EnvStatusSucceeded(status) && length >= 2 && path[length - 1] == u'\\') {
    // "\??\E:\" names the root folder; the volume itself is "\??\E:".
    PWSTR copy = (PWSTR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, (ULONG)(length * sizeof(WCHAR)));
    if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(copy, path, (length - 1) * sizeof(WCHAR));
    copy[length - 1] = 0;
    // The second pass replaces the first one's status.
    status = TryOpen(copy, handle);
    EnvMemFree(ENV_HEAP_DEFAULT, copy);
  }
  if (!EnvStatusSucceeded(status)) return status;
  // Lets reads and writes reach sectors past the file system's own end.
  EnvFileIoControl(*handle, FSCTL_ALLOW_EXTENDED_DASD_IO, nullptr, 0, nullptr, 0, nullptr);
  // The control request's result is not consulted, so a device that refuses it still counts as
  // opened.
  return STATUS_SUCCESS;
}

NTSTATUS EnvDeviceClose(HANDLE handle) { return EnvFileClose(handle); }

NTSTATUS EnvDeviceRead(HANDLE handle, ULONGLONG offset, PVOID buffer, ULONG length, PULONG count, ULONG) {
  // Positioning and transfer are two separate calls on the handle's own position, so users of one
  // handle must not interleave them.
  if (offset != ENV_DEVICE_CURRENT_OFFSET) {
    const NTSTATUS status = EnvFileSetPointer(handle, (LONGLONG)offset, nullptr, ENV_FILE_BEGIN);
    if (!NT_SUCCESS(status)) {
      *count = 0;
      return status;
    }
  }
  return EnvFileRead(handle, buffer, length, count);
}

NTSTATUS EnvDeviceWrite(HANDLE handle, ULONGLONG offset, PCVOID buffer, ULONG length, PULONG count, ULONG) {
  if (offset != ENV_DEVICE_CURRENT_OFFSET) {
    // The offset becomes signed here: values from 0x8000000000000000 up turn negative and
    // EnvFileSetPointer refuses them, except the all-ones marker handled above.
    const NTSTATUS status = EnvFileSetPointer(handle, (LONGLONG)offset, nullptr, ENV_FILE_BEGIN);
    if (!NT_SUCCESS(status)) {
      *count = 0;
      return status;
    }
  }
  return EnvFileWrite(handle, buffer, length, count);
}

NTSTATUS EnvDeviceIoControl(HANDLE handle, ULONG code, PVOID input, ULONG inputLength, PVOID output,
                            ULONG outputLength, PULONG returned, ULONG) {
  return EnvFileIoControl(handle, code, input, inputLength, output, outputLength, returned);
}
