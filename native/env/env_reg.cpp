// Registry key open and value reads.
#include "native/env/env_reg.h"

#include <cstring>

#include "native/env/env_mem.h"
#include "native/env/env_path.h"
#include "platform/nt/ntregapi.h"

// Opens registry keys and reads single values into a caller's buffer. EnvRegQueryValue opens
// keyPath below root, or reads from root itself when the path is null or empty, and passes the
// data through a temporary heap block.
NTSTATUS EnvRegKeyOpen(HANDLE root, PCWSTR path, PHANDLE key) {
  EnvObjectName object(path, root);
  HANDLE handle = nullptr;
  const NTSTATUS status = NtOpenKey(&handle, ENV_REG_KEY_ACCESS, &object.attributes);
  *key = NT_SUCCESS(status) ? handle : nullptr;
  return status;
}

NTSTATUS EnvRegKeyClose(HANDLE key) { return NtClose(key); }

BOOLEAN EnvRegQueryValue(HANDLE root, PCWSTR keyPath, PCWSTR valueName, PVOID buffer, ULONG size) {
  HANDLE key = root;
  // Only a key opened here is closed at the end; root stays with the caller.
  const bool opened = keyPath && keyPath[0];
  if (opened) {
    if (!NT_SUCCESS(EnvRegKeyOpen(root, keyPath, &key))) return FALSE;
  } else if (!key) {
    return FALSE;
  }
  // From here on a failed read leaves an empty string, while a key that does not open leaves
  // buffer untouched.
  std::memset(buffer, 0, size < sizeof(WCHAR) ? size : sizeof(WCHAR));

  // The partial-information header takes 12 of the 48 spare bytes.
  const ULONG blockSize = size + 48u;
  BOOLEAN result = FALSE;
  // The comparison catches a wrapped sum: size 0xFFFFFFF0 would give a block of 0x20 bytes.
  PKEY_VALUE_PARTIAL_INFORMATION info =
      blockSize > size ? (PKEY_VALUE_PARTIAL_INFORMATION)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, blockSize) : nullptr;
  if (info) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, valueName);
    ULONG resultLength = 0;
    const NTSTATUS status = NtQueryValueKey(key, &name, KeyValuePartialInformation, info, blockSize, &resultLength);
    if (NT_SUCCESS(status) && info->DataLength != 0) {
      const ULONG copied = info->DataLength < size ? info->DataLength : size;
      std::memcpy(buffer, info->Data, copied);
      if (copied >= sizeof(WCHAR)) {
        // The last whole character copied becomes the terminator: 6 bytes put it at index 2.
        PWCHAR last = (PWCHAR)buffer + (copied / sizeof(WCHAR) - 1);
        if (*last != 0) *last = 0;
      }
      result = TRUE;
    }
    EnvMemFree(ENV_HEAP_DEFAULT, info);
  }
  if (opened) EnvRegKeyClose(key);
  return result;
}
