// 8-bit path forms of the file operations.
#include <cstring>

#include "native/env/env_file.h"
#include "native/env/env_mem.h"
#include "native/env/env_path.h"
#include "native/env/env_string.h"

NTSTATUS EnvFileOpen(PCSTR path, ACCESS_MASK access, ULONG share, PHANDLE handle) {
  // The count includes the terminator, so "ab" needs 6 bytes. The limit is tested before the cast
  // to ULONG, so an over-long path is refused and not cut to a small size.
  const size_t bytes = 2 * (std::strlen(path) + 1);
  PWSTR wide = bytes <= ENV_MEM_MAX_SIZE ? (PWSTR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, (ULONG)bytes) : nullptr;
  if (!wide) return STATUS_INSUFFICIENT_RESOURCES;
  EnvStringAnsiToWide(wide, path);
  const NTSTATUS status = EnvFileOpenW(wide, access, share, handle);
  EnvMemFree(ENV_HEAP_DEFAULT, wide);
  return status;
}

NTSTATUS EnvFileGetSizeByName(PCSTR path, ULONGLONG* size) {
  *size = ~0ull;
  HANDLE handle = INVALID_HANDLE_VALUE;
  NTSTATUS status = EnvFileOpen(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &handle);
  if (!EnvStatusSucceeded(status)) {
    // A status can pass NT_SUCCESS and still fail EnvStatusSucceeded. A handle that came with it
    // is closed here, and *size stays all ones.
    if (NT_SUCCESS(status) && handle != INVALID_HANDLE_VALUE) EnvFileClose(handle);
    return status;
  }
  status = EnvFileGetSize(handle, size);
  EnvFileClose(handle);
  return status;
}

BOOLEAN EnvFileExists(PCSTR path) {
  ULONGLONG size;
  // The status is dropped because size alone decides: a file that cannot be opened for reading
  // counts as missing.
  EnvFileGetSizeByName(path, &size);
  return size != ~0ull ? TRUE : FALSE;
}
