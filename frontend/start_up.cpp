/*
 * Takes the program from its first check to its exit code. FrontEndMain calls the other functions
 * once each, and their order matters: ImportRegistryFile builds its argument from AppPath, which
 * SetFolderPaths sets. The windows are created only after a language has been selected.
 */
#include "frontend/start_up.h"

#include "frontend/about.h"
#include "frontend/backup_form.h"
#include "frontend/configs.h"
#include "frontend/main_form.h"
#include "frontend/restore_form.h"
#include "frontend/text_match.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/win32/win32.h"

namespace {

const char kControlKey[] = "SYSTEM\\CurrentControlSet\\Control";
const char kNoGuiBootText[] =
    "Remove boot option /noguiboot from your boot.ini file.\r"
    "Zelmoran System Backup is not compatible with this option.";
const char kNoGuiBootCaption[] = "Zelmoran System Backup";
const char kTitle[] = "ZELMORAN System Backup";

// A string value of an open key; false when it cannot be read or holds no text.
bool ReadString(HKEY key, const char* name, std::string& value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::string data(size, '\0');
  // A value of size 0 skips the second read and gives an empty text with a true result.
  if (size && RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  // Registry strings may be stored with or without a closing NUL. Without one, find gives npos and
  // the whole data is taken.
  value = data.substr(0, data.find('\0'));
  return true;
}

}  // namespace

bool IsNoGuiBoot() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kControlKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  std::string options;
  const bool read = ReadString(key, "SystemStartOptions", options);
  RegCloseKey(key);
  // The mask has no '*' at its end, so "FASTDETECT NOGUIBOOT" matches and "NOGUIBOOT FASTDETECT"
  // does not.
  return read && MatchesWildcard(options, "*noguiboot");
}

bool SetFolderPaths(std::string& error) {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH + 1);
  // A path that does not fit is cut and reported as the full buffer size, MAX_PATH + 1, and so is
  // refused here.
  if (length == 0 || length > MAX_PATH) {
    error = "The program's own path cannot be read. System error " + std::to_string(GetLastError()) + ".";
    return false;
  }
  const std::string file(path, length);
  // AppPath keeps its last backslash and AppDir does not: "C:\App\x.exe" gives "C:\App\" and
  // "C:\App". Without a backslash, npos + 1 wraps to 0 and both are empty.
  AppPath = file.substr(0, file.find_last_of('\\') + 1);
  AppDir = AppPath.empty() ? AppPath : AppPath.substr(0, AppPath.size() - 1);
  // Prefixes the value already in ConfigsDir, so a second call would put the folder in front
  // twice.
  ConfigsDir = AppDir + ConfigsDir;
  return true;
}

void ImportRegistryFile() {
  // An exception while the strings are built ends the import, not the start-up.
  try {
    char folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // By its full path: a registry editor found first on the search path is never run.
    const std::string editor = std::string(folder, length) + "\\regedit.exe";
    const std::string parameters = " -s \"" + AppPath + "dev_spec.reg\"";
    ShellExecuteA(nullptr, nullptr, editor.c_str(), parameters.c_str(), nullptr, SW_HIDE);
  } catch (...) {
  }
}

int FrontEndMain() {
  if (IsNoGuiBoot()) {
    Dialogs().MessageBox(kNoGuiBootText, kNoGuiBootCaption, MB_OK | MB_ICONERROR);
    // The only path that returns 1; a path failure or an unselected language ends with 0.
    return 1;
  }
  std::string error;
  if (!SetFolderPaths(error)) {
    Dialogs().MessageBox(ConfigurationBadText(error), kTitle, MB_OK);
    return 0;
  }
  ImportRegistryFile();
  if (!SelectLanguageAtStartUp()) return 0;

  Application->Title = kTitle;
  MainForm = Application->CreateForm<TMainForm>();
  BackUpForm = Application->CreateForm<TBackUpForm>();
  RestoreForm = Application->CreateForm<TRestoreForm>();
  AboutBox = Application->CreateForm<TAboutBox>();
  // Runs once all four forms exist and before the message loop starts.
  MainForm->AdjustCaptions();
  Application->Run();
  return 0;
}
