// The script file of one composition. It is written under a temporary name beside its path and
// renamed onto the path only after the last fragment; until then nothing stays behind: a file
// that is not committed removes its temporary file and the script of an earlier job at the path,
// so that an old BootExecute entry can never start a half-written or unconfirmed job.
#pragma once

#include <string>

#include "frontend/script_wrappers.h"
#include "platform/win32/win32.h"

class ScriptFile {
 public:
  explicit ScriptFile(const std::string& path);
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  bool Create();
  bool Append(const ScriptFragment& fragment);
  // Closes the file and puts it at the path.
  bool Commit();

 private:
  void Close();

  std::string path_;
  std::string temporary_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool committed_ = false;
};
