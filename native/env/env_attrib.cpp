// File attributes and times.
#include "native/env/env_file.h"
#include "native/env/env_path.h"

// Changes times and attributes in one step by opening the path for attribute writing only, filling
// a zeroed basic-information block and handing it to the system. A null time pointer leaves its
// field at 0. EnvFileSetAttributesW is the same path with all four times null.
NTSTATUS EnvFileSetBasicInfoW(PCWSTR path, const LARGE_INTEGER* creationTime, const LARGE_INTEGER* lastAccessTime,
                              const LARGE_INTEGER* lastWriteTime, const LARGE_INTEGER* changeTime,
                              ULONG attributes) {
  EnvObjectName object(path);
  IO_STATUS_BLOCK iosb{};
  HANDLE handle = nullptr;
  // SYNCHRONIZE is required by the synchronous option. No option restricts the object type, so
  // directories can be changed as well as files.
  NTSTATUS status = NtOpenFile(&handle, FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, &object.attributes, &iosb,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
  if (!NT_SUCCESS(status)) return status;
  // Times of 0 stay as they are; normal is always added so that 0 still changes the attributes.
  FILE_BASIC_INFORMATION basic{};
  if (creationTime) basic.CreationTime = *creationTime;
  if (lastAccessTime) basic.LastAccessTime = *lastAccessTime;
  if (lastWriteTime) basic.LastWriteTime = *lastWriteTime;
  if (changeTime) basic.ChangeTime = *changeTime;
  basic.FileAttributes = (attributes & ENV_FILE_ATTRIBUTE_MASK) | FILE_ATTRIBUTE_NORMAL;
  status = NtSetInformationFile(handle, &iosb, &basic, sizeof(basic), FileBasicInformation);
  NtClose(handle);
  return status;
}

NTSTATUS EnvFileSetAttributesW(PCWSTR path, ULONG attributes) {
  return EnvFileSetBasicInfoW(path, nullptr, nullptr, nullptr, nullptr, attributes);
}
