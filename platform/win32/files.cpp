// Files by Win32 path: create or open, write, delete and rename, over the native file calls.
#include <cstring>

#include "platform/nt/ntstatus.h"
#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Creates, writes, deletes and renames files by turning Win32 arguments into native calls. The
// narrow entry points widen their names and call the wide ones, which check the session, translate
// the path to an NT name and open it through OpenNt. Delete and rename work on a handle: the file
// is opened with DELETE access, an information record is set on it, and the handle is closed.
// CreateFileW sets the last error on success as well as on failure.
bool Disposition(DWORD creation, ULONG& out) {
  switch (creation) {
    case CREATE_NEW: out = FILE_CREATE; return true;
    case CREATE_ALWAYS: out = FILE_OVERWRITE_IF; return true;
    case OPEN_EXISTING: out = FILE_OPEN; return true;
    case OPEN_ALWAYS: out = FILE_OPEN_IF; return true;
    case TRUNCATE_EXISTING: out = FILE_OVERWRITE; return true;
    default: return false;
  }
}

// Opens an NT name for the calls below; the error is set when it fails.
bool OpenNt(const std::u16string& ntName, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG attributes,
            ULONG options, HANDLE& handle, ULONG_PTR& information, NTSTATUS& status) {
  UNICODE_STRING us = Counted(ntName);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb{};
  status = NtCreateFile(&handle, access, &oa, &iosb, nullptr, attributes, share, disposition, options, nullptr, 0);
  // Tells what the disposition really did, such as opened, created or overwritten; CreateFileW
  // needs it to choose its last error.
  information = iosb.Information;
  if (NT_SUCCESS(status)) return true;
  // Callers can rely on INVALID_HANDLE_VALUE after a failure. The native status is handed back
  // too, so that a caller can replace the general error mapping with a more specific one.
  handle = INVALID_HANDLE_VALUE;
  SetLastError(ErrorOfStatus(status));
  return false;
}

// Checks the session before the path, so that without a machine the error set by CurrentSession
// stands and is not replaced by a path error.
bool NameArg(LPCWSTR path, std::u16string& nt) {
  if (!CurrentSession()) return false;
  if (NtPathOf(path, nt)) return true;
  // A null or empty path is an invalid name; a path with text that cannot be resolved, such as the
  // relative "dir\a.txt", is a path not found.
  SetLastError(path && *path ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME);
  return false;
}

// Widens a path that must be present. A null leaves has false and ends as ERROR_INVALID_PARAMETER,
// while the wide functions report null through NameArg as ERROR_INVALID_NAME.
bool AnsiPath(LPCSTR path, std::u16string& wide) {
  bool has = false;
  if (AnsiArg(path, wide, has) && has) return true;
  SetLastError(has ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace
}  // namespace win32sim

using namespace win32sim;

// The security attributes and the template handle are unnamed because they have no effect here.
// The handle returned belongs to the caller, who releases it with CloseHandle.
WIN32_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                    HANDLE) {
  ULONG disposition = 0;
  // Runs before the path is looked at, so an unknown disposition is reported as such even when the
  // name is bad too.
  if (!Disposition(dwCreationDisposition, disposition)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string nt;
  if (!NameArg(lpFileName, nt)) return INVALID_HANDLE_VALUE;
  // Devices ("\\.\...") are opened as they are; names on a volume only as files.
  bool device = std::u16string(lpFileName).rfind(u"\\\\.\\", 0) == 0;
  // The non-directory option makes the open fail when the name is a folder. It is left off for
  // device names, which do not name a file on a volume.
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | (device ? 0 : FILE_NON_DIRECTORY_FILE);
  // Keeps only the attribute bits; other flags passed in the same argument are dropped and do not
  // change how the file is opened.
  ULONG attributes = dwFlagsAndAttributes & FILE_ATTRIBUTE_VALID_FLAGS;
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  HANDLE h = INVALID_HANDLE_VALUE;
  ULONG_PTR information = 0;
  NTSTATUS st = STATUS_SUCCESS;
  // SYNCHRONIZE is added to whatever the caller asked for because the synchronous option requires
  // it.
  if (!OpenNt(nt, dwDesiredAccess | SYNCHRONIZE | FILE_READ_ATTRIBUTES, dwShareMode, disposition, attributes, options,
              h, information, st)) {
    // Overrides the error OpenNt has just set, so that CREATE_NEW on an existing name gives
    // ERROR_FILE_EXISTS whatever the general mapping says.
    if (st == STATUS_OBJECT_NAME_COLLISION) SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  // As on the platform: an existing file that was opened or overwritten says so.
  bool existed = (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS) &&
                 (information == FILE_OPENED || information == FILE_OVERWRITTEN);
  // OPEN_ALWAYS on an existing file reports FILE_OPENED and so sets 183 with a valid handle;
  // OPEN_EXISTING on the same file sets 0. Success must therefore be judged by the handle, not by
  // the last error.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

WIN32_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                    DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  std::u16string name;
  if (!AnsiPath(lpFileName, name)) return INVALID_HANDLE_VALUE;
  return CreateFileW(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

WIN32_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  // Zeroed before the first check, so every failing return leaves a count of 0. A null buffer is
  // accepted only for a write of 0 bytes.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) return Fail(ERROR_INVALID_PARAMETER);
  if (!CurrentSession()) return FALSE;
  IO_STATUS_BLOCK iosb{};
  // A null byte offset on a synchronous handle means the current file position, which the write
  // then advances.
  NTSTATUS st = NtWriteFile(hFile, nullptr, nullptr, nullptr, &iosb, const_cast<void*>(lpBuffer),
                            nNumberOfBytesToWrite, nullptr, nullptr);
  if (!NT_SUCCESS(st)) return Fail(ErrorOfStatus(st));
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = static_cast<DWORD>(iosb.Information);
  return TRUE;
}

WIN32_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  std::u16string nt;
  if (!NameArg(lpFileName, nt)) return FALSE;
  HANDLE h = INVALID_HANDLE_VALUE;
  ULONG_PTR information = 0;
  NTSTATUS st = STATUS_SUCCESS;
  // Sharing delete as well lets the open succeed beside other handles, provided their own share
  // modes allow deletion.
  if (!OpenNt(nt, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0,
              FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, h, information, st))
    return FALSE;
  FILE_DISPOSITION_INFORMATION d{TRUE};
  IO_STATUS_BLOCK iosb{};
  // This only marks the file; the name goes away when the last handle to it closes, so the NtClose
  // below is part of the deletion. The result comes from this status.
  st = NtSetInformationFile(h, &iosb, &d, sizeof d, FileDispositionInformation);
  NtClose(h);
  return NT_SUCCESS(st) ? TRUE : Fail(ErrorOfStatus(st));
}

WIN32_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  std::u16string name;
  return AnsiPath(lpFileName, name) ? DeleteFileW(name.c_str()) : FALSE;
}

WIN32_API BOOL WINAPI MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  // Copying to another volume and moves at the next start are not offered here.
  if (dwFlags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string from, to;
  // Both names are resolved before anything is opened, so a bad target leaves the source
  // untouched.
  if (!NameArg(lpExistingFileName, from) || !NameArg(lpNewFileName, to)) return FALSE;
  HANDLE h = INVALID_HANDLE_VALUE;
  ULONG_PTR information = 0;
  NTSTATUS st = STATUS_SUCCESS;
  if (!OpenNt(from, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0,
              FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, h, information, st))
    return FALSE;
  std::vector<uint8_t> record(offsetof(FILE_RENAME_INFORMATION, FileName) + to.size() * sizeof(char16_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(record.data());
  // Only this flag reaches the native call; MOVEFILE_WRITE_THROUGH is accepted but changes nothing
  // here.
  info->ReplaceIfExists = (dwFlags & MOVEFILE_REPLACE_EXISTING) ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<ULONG>(to.size() * sizeof(char16_t));
  std::memcpy(info->FileName, to.data(), info->FileNameLength);
  IO_STATUS_BLOCK iosb{};
  st = NtSetInformationFile(h, &iosb, info, static_cast<ULONG>(record.size()), FileRenameInformation);
  NtClose(h);
  return NT_SUCCESS(st) ? TRUE : Fail(ErrorOfStatus(st));
}

WIN32_API BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  std::u16string from, to;
  if (!AnsiPath(lpExistingFileName, from) || !AnsiPath(lpNewFileName, to)) return FALSE;
  return MoveFileExW(from.c_str(), to.c_str(), dwFlags);
}
