/*
 * Puts a job's command line into the BootExecute value: the value is read, split, changed, joined
 * and written back whole. Both public functions build a command and hand it to Schedule, which
 * deletes the script file if the entry cannot be installed.
 */
#include "frontend/script_schedule.h"

#include <vector>

#include "frontend/script_boot_entry.h"
#include "frontend/script_strings.h"
#include "platform/win32/win32.h"

namespace {

const char16_t kSessionManager[] = u"System\\CurrentControlSet\\Control\\Session Manager";
const char16_t kBootExecute[] = u"BootExecute";

// Reads the value through the UTF-16 call, so that every other entry keeps its exact text.
bool ReadBootExecute(HKEY key, std::vector<uint8_t>& data) {
  data.clear();
  DWORD type = 0, size = 0;
  LSTATUS rc = RegQueryValueExW(key, kBootExecute, nullptr, &type, nullptr, &size);
  // A missing value counts as an empty list, so the new command becomes its only entry.
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  if (rc != ERROR_SUCCESS) return false;
  data.resize(size);
  rc = RegQueryValueExW(key, kBootExecute, nullptr, &type, data.data(), &size);
  // The second call may report fewer bytes than the first, so the data is cut to what was read.
  data.resize(size);
  return rc == ERROR_SUCCESS;
}

bool InstallEntry(const std::string& command) {
  ScriptWideString wide;
  // Checked before the key is opened. An empty command is refused because an empty string ends the
  // list.
  if (!ScriptStringToWide(command, wide) || wide.Count == 0) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  std::vector<uint8_t> data;
  bool ok = ReadBootExecute(key, data);
  if (ok) {
    std::vector<std::u16string> entries = SplitBootExecute(data);
    InstallBootCommand(entries, std::u16string(wide.Buffer.get(), wide.Count));
    data = JoinBootExecute(entries);
    // Exactly 8192 bytes, terminators included, still pass; a longer list is never written.
    ok = data.size() <= kBootExecuteLimit &&
         RegSetValueExW(key, kBootExecute, 0, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size())) ==
             ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return ok;
}

bool Schedule(const std::string& scriptPath, const std::string& command) {
  if (InstallEntry(command)) return true;
  DeleteFileA(scriptPath.c_str());
  return false;
}

}  // namespace

// Script "C:\backup_script.xml" and destination "E:\" give: sorquent --qb
// --write_files="C:\backup_script.xml" E:. The command must begin with "sorquent", the prefix
// InstallBootCommand searches for, so that the next job replaces this entry.
bool ScheduleBackup(const std::string& scriptPath, const std::string& destination) {
  return Schedule(scriptPath,
                  "sorquent --qb --write_files=\"" + scriptPath + "\" " + destination.substr(0, 2));
}

bool ScheduleRestore(const std::string& scriptPath) {
  return Schedule(scriptPath, "sorquent --qb --write_files=\"" + scriptPath + "\"");
}
