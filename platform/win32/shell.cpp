// ShellExecute: the installation's helpers that the machine stands in for.
#include "platform/win32/shell.h"

#include "platform/win32/internal.h"
#include "platform/win32/partition_listing.h"
#include "platform/win32/registry_editor.h"

namespace win32sim {
namespace {

// Maps a start request to one of two built-in helpers, the registry editor or the partition
// listing. The wide entry does the work, and the ANSI one converts its text and forwards to it.
// The checks run in a fixed order (session, verb, path, registry editor, opening the file, file
// name), and the first one that fails picks the error code. Success is 42, which is above the
// error limit of 32.
HINSTANCE Result(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

std::u16string LastComponent(const std::u16string& path) {
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace
}  // namespace win32sim

using namespace win32sim;

WIN32_API HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR,
                                         INT) {
  if (!CurrentSession()) return Result(SE_ERR_FNF);
  if (lpOperation && Upper(lpOperation) != u"OPEN") return Result(SE_ERR_NOASSOC);
  std::u16string nt;
  if (!lpFile || !NtPathOf(lpFile, nt)) return Result(SE_ERR_FNF);
  // Windows's own registry editor: the machine provides it in its Windows folder.
  if (IsRegistryEditor(lpFile)) {
    if (ntsim::Machine* m = CurrentMachine()) m->AppendEvent("win32", "shell regedit");
    RunRegistryEditor(lpParameters ? lpParameters : u"");
    return Result(42);
  }
  // The file itself must be on the machine, as the shell needs it to start it.
  HANDLE h = CreateFileW(lpFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read before any other call can replace it. An error outside the two named below, such as a
    // sharing violation, is reported as file not found.
    DWORD error = GetLastError();
    return Result(error == ERROR_PATH_NOT_FOUND ? SE_ERR_PNF
                  : error == ERROR_ACCESS_DENIED ? SE_ERR_ACCESSDENIED
                                                 : SE_ERR_FNF);
  }
  CloseHandle(h);
  // Tested after the open, so a missing file gives a not-found code, while a file that opens but
  // has another name gives SE_ERR_NOASSOC.
  if (Upper(LastComponent(lpFile)) != u"RUN.CMD") return Result(SE_ERR_NOASSOC);
  ntsim::Machine* m = CurrentMachine();
  if (m) m->AppendEvent("win32", "shell run.cmd");
  RunPartitionListing();
  return Result(42);
}

WIN32_API HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                         LPCSTR lpDirectory, INT nShowCmd) {
  std::u16string operation, file, parameters, directory;
  bool hasOperation = false, hasFile = false, hasParameters = false, hasDirectory = false;
  if (!AnsiArg(lpOperation, operation, hasOperation) || !AnsiArg(lpFile, file, hasFile) ||
      !AnsiArg(lpParameters, parameters, hasParameters) || !AnsiArg(lpDirectory, directory, hasDirectory))
    return Result(SE_ERR_FNF);
  // The flags keep null apart from empty text, so a null verb still means open.
  return ShellExecuteW(hwnd, hasOperation ? operation.c_str() : nullptr, hasFile ? file.c_str() : nullptr,
                       hasParameters ? parameters.c_str() : nullptr, hasDirectory ? directory.c_str() : nullptr,
                       nShowCmd);
}
