/*
 * Writes to a temporary file and moves it onto the final path in Commit. Calls go Create, Append,
 * Commit; handle_ is INVALID_HANDLE_VALUE whenever no file is open, which makes Append and Commit
 * fail.
 */
#include "frontend/script_file.h"

ScriptFile::ScriptFile(const std::string& path) : path_(path), temporary_(path + ".tmp") {}

ScriptFile::~ScriptFile() {
  if (committed_) return;
  // The file was opened without sharing, so it could not be deleted while the handle is open.
  Close();
  DeleteFileA(temporary_.c_str());
  DeleteFileA(path_.c_str());
}

bool ScriptFile::Create() {
  handle_ = CreateFileA(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle_ != INVALID_HANDLE_VALUE;
}

bool ScriptFile::Append(const ScriptFragment& fragment) {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(fragment.size());
  return WriteFile(handle_, fragment.data(), size, &written, nullptr) && written == size;
}

bool ScriptFile::Commit() {
  if (handle_ == INVALID_HANDLE_VALUE) return false;
  bool closed = CloseHandle(handle_) != FALSE;
  // Cleared whatever CloseHandle returned, so the destructor does not close it again.
  handle_ = INVALID_HANDLE_VALUE;
  committed_ = closed && MoveFileExA(temporary_.c_str(), path_.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  return committed_;
}

void ScriptFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}
