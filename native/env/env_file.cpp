// Files: open, create, read, write, sizes, positions, control, deletion.
#include "native/env/env_file.h"

#include "native/env/env_path.h"
#include "native/env/env_time.h"
#include "platform/nt/builtins.h"

namespace {

// Wraps the NT file calls so that they behave synchronously. Opens and creates share one helper,
// which hands back INVALID_HANDLE_VALUE on failure. Reads and writes work at the handle's file
// position, so EnvFileSetPointer comes first when another place is wanted. Their status passes
// through Complete, which waits out a pending request, and then Transferred, which settles the
// byte count.
NTSTATUS OpenOrCreate(PCWSTR path, ACCESS_MASK access, ULONG share, ULONG disposition, PHANDLE handle) {
  EnvObjectName object(path);
  IO_STATUS_BLOCK iosb{};
  HANDLE h = INVALID_HANDLE_VALUE;
  // SYNCHRONIZE is added whatever the caller asked for, because the synchronous option is invalid
  // without it.
  const NTSTATUS status =
      NtCreateFile(&h, access | SYNCHRONIZE, &object.attributes, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                   disposition, FILE_SYNCHRONOUS_IO_NONALERT | FILE_COMPLETE_IF_OPLOCKED, nullptr, 0);
  *handle = NT_SUCCESS(status) ? h : INVALID_HANDLE_VALUE;
  return status;
}

// A request the platform left pending is waited for on the handle itself.
NTSTATUS Complete(HANDLE handle, NTSTATUS status, const IO_STATUS_BLOCK& iosb) {
  // STATUS_PENDING counts as a success code, so it must be resolved before anyone trusts the
  // status block. If the wait fails, the pending status itself is returned.
  if (status == STATUS_PENDING && EnvEventWait(&handle, nullptr)) return iosb.Status;
  return status;
}

// Count and end-of-file rules shared by reads and writes.
NTSTATUS Transferred(NTSTATUS status, const IO_STATUS_BLOCK& iosb, PULONG count) {
  // Warnings can come with data, so their count is kept and the warning is passed on. Other errors
  // leave the 0 that the caller stored.
  if (EnvStatusSucceeded(status) || NT_WARNING(status)) {
    *count = (ULONG)iosb.Information;
  } else if (status == STATUS_END_OF_FILE) {
    *count = 0;
    // End of file becomes success with a count of 0, which read loops must test for.
    status = STATUS_SUCCESS;
  }
  return status;
}

}  // namespace

NTSTATUS EnvFileOpenW(PCWSTR path, ACCESS_MASK access, ULONG share, PHANDLE handle) {
  return OpenOrCreate(path, access, share, FILE_OPEN, handle);
}

NTSTATUS EnvFileCreateW(PCWSTR path, ACCESS_MASK access, ULONG share, PHANDLE handle) {
  // FILE_OVERWRITE_IF creates a missing file and empties an existing one.
  return OpenOrCreate(path, access, share, FILE_OVERWRITE_IF, handle);
}

NTSTATUS EnvFileClose(HANDLE handle) { return NtClose(handle); }

NTSTATUS EnvFileGetSize(HANDLE handle, ULONGLONG* size) {
  IO_STATUS_BLOCK iosb{};
  FILE_STANDARD_INFORMATION info{};
  const NTSTATUS status = NtQueryInformationFile(handle, &iosb, &info, sizeof(info), FileStandardInformation);
  // On failure size is left alone; EnvFileGetSizeByNameW relies on this to keep its all-ones
  // marker.
  if (NT_SUCCESS(status)) *size = (ULONGLONG)info.EndOfFile.QuadPart;
  return status;
}

NTSTATUS EnvFileGetSizeByNameW(PCWSTR path, ULONGLONG* size) {
  *size = ~0ull;
  HANDLE handle;
  NTSTATUS status = EnvFileOpenW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &handle);
  if (!EnvStatusSucceeded(status)) {
    if (handle != INVALID_HANDLE_VALUE) EnvFileClose(handle);
    return status;
  }
  status = EnvFileGetSize(handle, size);
  EnvFileClose(handle);
  return status;
}

BOOLEAN EnvFileExistsW(PCWSTR path) {
  ULONGLONG size;
  // Existence means the path can be opened for reading and sized: an empty file counts, while one
  // held without read sharing does not.
  EnvFileGetSizeByNameW(path, &size);
  return size != ~0ull ? TRUE : FALSE;
}

NTSTATUS EnvFileRead(HANDLE handle, PVOID buffer, ULONG length, PULONG count) {
  *count = 0;
  IO_STATUS_BLOCK iosb{};
  // The null byte offset means the current position, which the system advances after each transfer
  // on a synchronous handle.
  NTSTATUS status = NtReadFile(handle, nullptr, nullptr, nullptr, &iosb, buffer, length, nullptr, nullptr);
  status = Complete(handle, status, iosb);
  return Transferred(status, iosb, count);
}

NTSTATUS EnvFileWrite(HANDLE handle, PCVOID buffer, ULONG length, PULONG count) {
  *count = 0;
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status =
      NtWriteFile(handle, nullptr, nullptr, nullptr, &iosb, const_cast<PVOID>(buffer), length, nullptr, nullptr);
  status = Complete(handle, status, iosb);
  return Transferred(status, iosb, count);
}

NTSTATUS EnvFileIoControl(HANDLE handle, ULONG code, PVOID input, ULONG inputLength, PVOID output,
                          ULONG outputLength, PULONG returned) {
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status;
  // File system control codes have their own system call; the device type in the code's upper 16
  // bits decides which one is used.
  if (DEVICE_TYPE_FROM_CTL_CODE(code) == FILE_DEVICE_FILE_SYSTEM) {
    status = NtFsControlFile(handle, nullptr, nullptr, nullptr, &iosb, code, input, inputLength, output,
                             outputLength);
  } else {
    status = NtDeviceIoControlFile(handle, nullptr, nullptr, nullptr, &iosb, code, input, inputLength, output,
                                   outputLength);
  }
  status = Complete(handle, status, iosb);
  // This is stored on failure too; the zeroed status block makes it 0 if the request never filled
  // it in.
  if (returned) *returned = (ULONG)iosb.Information;
  return status;
}

NTSTATUS EnvFileSetPointer(HANDLE handle, LONGLONG offset, LONGLONG* newPosition, ULONG method) {
  IO_STATUS_BLOCK iosb{};
  LONGLONG base = 0;
  if (method == ENV_FILE_CURRENT) {
    FILE_POSITION_INFORMATION position{};
    const NTSTATUS status = NtQueryInformationFile(handle, &iosb, &position, sizeof(position), FilePositionInformation);
    if (!NT_SUCCESS(status)) return status;
    base = position.CurrentByteOffset.QuadPart;
  } else if (method == ENV_FILE_END) {
    FILE_STANDARD_INFORMATION standard{};
    const NTSTATUS status = NtQueryInformationFile(handle, &iosb, &standard, sizeof(standard), FileStandardInformation);
    if (!NT_SUCCESS(status)) return status;
    base = standard.EndOfFile.QuadPart;
  } else if (method != ENV_FILE_BEGIN) {
    return STATUS_INVALID_PARAMETER;
  }
  // The target is base plus offset: from the end of a 100-byte file, -30 gives 70, while -101
  // gives -1 and is refused.
  LONGLONG target;
  // A target before the start of the file (or past the 64-bit range) moves nothing and is reported.
  if (PlatAddOverflow64(base, offset, &target) || target < 0) return STATUS_INVALID_PARAMETER;

  FILE_POSITION_INFORMATION position{};
  position.CurrentByteOffset.QuadPart = target;
  // Moving past the end is allowed and does not lengthen the file; a read there gives a count of
  // 0.
  const NTSTATUS status = NtSetInformationFile(handle, &iosb, &position, sizeof(position), FilePositionInformation);
  if (!NT_SUCCESS(status)) return status;
  if (newPosition) *newPosition = target;
  return status;
}

NTSTATUS EnvFileDeleteW(PCWSTR path) {
  EnvObjectName object(path);
  IO_STATUS_BLOCK iosb{};
  HANDLE handle = nullptr;
  // FILE_NON_DIRECTORY_FILE makes the open fail for a directory, so only files can be deleted this
  // way.
  NTSTATUS status = NtOpenFile(&handle, DELETE, &object.attributes, &iosb,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               FILE_OPEN_FOR_BACKUP_INTENT | FILE_NON_DIRECTORY_FILE);
  if (!NT_SUCCESS(status)) return status;
  FILE_DISPOSITION_INFORMATION disposition{};
  disposition.DeleteFile = TRUE;
  status = NtSetInformationFile(handle, &iosb, &disposition, sizeof(disposition), FileDispositionInformation);
  // The disposition only marks the file; it goes away once its last handle is closed, so this
  // close is part of the deletion.
  NtClose(handle);
  return status;
}

NTSTATUS EnvFileCancelIo(HANDLE handle) {
  IO_STATUS_BLOCK iosb{};
  // Only requests issued by the calling thread on this handle are cancelled.
  const NTSTATUS status = NtCancelIoFile(handle, &iosb);
  if (!NT_SUCCESS(status)) return status;
  return iosb.Status;
}
