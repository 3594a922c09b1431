/*
 * Looks up and stores settings kept as text lines of key and value, going through ConfigFiles()
 * for file access. ReadCfgValue loads the file, finds the key's line, cuts off the key and cleans
 * the rest; when the file or the key is missing it calls WriteCfgValue, so a lookup can change the
 * disk. Nothing is cached between calls. SelectLanguage sets LanguageIndex and Languages[0], from
 * which LanguageFilePath builds the path for GetLanguageText, so it belongs before the first
 * language lookup. Until then texts come from "language.cfg" directly in ConfigsDir.
 */
#include "frontend/configs.h"

#include "frontend/config_files.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/masks.h"
#include "platform/vcl/sysutils.h"

std::string AppDir;
std::string AppPath;
// File names are appended directly, so whatever is stored here must keep its trailing backslash.
std::string ConfigsDir = "\\configs\\";
std::array<std::string, 41> Languages;
int32_t LanguageIndex = 0;
int32_t CDSize = 650, DVDSize = 1950, DualDVDSize = 3900;

namespace {

// The colon splits a key from its value and one field from the next, but TrimCfgValue does not
// treat it as a separator, so a value such as "C:\x" keeps it.
bool IsFieldSeparator(char c) { return IsCfgSeparator(c) || c == ':'; }

// Lines end at CR LF, CR or LF; the text ends at the end of the file or at a NUL byte.
std::vector<std::string> LoadLines(const std::string& path) {
  std::string text = ConfigFiles().Read(path);
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  TStrings lines;
  lines.SetText(text);
  return lines.Lines();
}

// Every line, the last included, ends with CR LF.
void SaveLines(const std::string& path, const std::vector<std::string>& lines) {
  TStrings text;
  for (const std::string& line : lines) text.Add(line);
  ConfigFiles().Write(path, text.Text());
}

// A folder name of one level, which keeps the language file inside "configs".
bool IsPlainFolderName(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

}  // namespace

bool IsCfgSeparator(char c) { return c == '\t' || c == ' ' || c == '='; }

int GetCfgKeyEnd(const std::string& line) {
  // The 1-based position of the separator is also the 0-based offset of the character after it:
  // "CDSize", a TAB and "650" give 7, where "650" begins.
  for (size_t i = 0; i < line.size(); ++i)
    if (IsFieldSeparator(line[i])) return static_cast<int>(i) + 1;
  return static_cast<int>(line.size());
}

int GetCfgValueStart(const std::string& line) { return line.size() < 3 ? -1 : GetCfgKeyEnd(line); }

// Drops the leading separators, shortens each inner run to its first character and removes one at
// the end. "  a  b= " becomes "a b=" after the loop and "a b" at the end.
void TrimCfgValue(const std::string& raw, std::string& value) {
  size_t start = 0;
  while (start < raw.size() && IsCfgSeparator(raw[start])) ++start;
  std::string cleaned;
  for (size_t i = start; i < raw.size(); ++i) {
    // A run of separators keeps its first character.
    if (i > start && IsCfgSeparator(raw[i]) && IsCfgSeparator(raw[i - 1])) continue;
    cleaned.push_back(raw[i]);
  }
  // One removal is enough, because the loop has already cut a trailing run down to a single
  // character.
  if (!cleaned.empty() && IsCfgSeparator(cleaned.back())) cleaned.pop_back();
  if (!cleaned.empty()) value = cleaned;
}

// The separator in the masks keeps "CDSize" from matching a line of "CDSizeMax". Lines are the
// outer loop, so the earliest line wins whichever separator it uses. The key enters the mask as it
// stands and must hold no mask characters.
int FindCfgLine(const std::vector<std::string>& lines, const std::string& key) {
  const std::string masks[] = {key + " *", key + "\t*", key + "=*"};
  for (size_t i = 0; i < lines.size(); ++i)
    for (const std::string& mask : masks)
      if (MatchesMask(lines[i], mask)) return static_cast<int>(i);
  return -1;
}

bool WriteCfgValue(const std::string& path, const std::string& key, const std::string& value) {
  // LoadLines throws for a file that cannot be read, so a missing one is created empty first.
  if (!ConfigFiles().Exists(path)) ConfigFiles().Write(path, "");
  std::vector<std::string> lines = LoadLines(path);
  const std::string line = key + "\t" + value;
  const int found = FindCfgLine(lines, key);
  if (found >= 0) lines[found] = line;
  else lines.push_back(line);
  // The whole file is written again: other lines keep their order, line ends become CR LF, and
  // text after a NUL byte is dropped. Failures arrive as exceptions, not as a false result.
  SaveLines(path, lines);
  return true;
}

std::string ReadCfgValue(const std::string& path, const std::string& key) {
  // This default survives when the file, the key or the value is missing, so a window shows
  // "%HelpButton" in place of an absent text.
  std::string value = "%" + key;
  if (!ConfigFiles().Exists(path)) {
    WriteCfgValue(path, key, "");
    return value;
  }
  const std::vector<std::string> lines = LoadLines(path);
  const int found = FindCfgLine(lines, key);
  if (found < 0) {
    // The appended line holds the key and a TAB, which FindCfgLine matches, so the next lookup
    // finds it and does not append another.
    WriteCfgValue(path, key, "");
    return value;
  }
  const std::string& line = lines[found];
  const int start = GetCfgValueStart(line);
  if (start >= 0) TrimCfgValue(line.substr(static_cast<size_t>(start)), value);
  return value;
}

// Each pass drops the text up to and including the next separator, so "a:b=c" with n = 3 leaves
// "c". Runs are not merged here: "a==b" has an empty second field and gives "%2".
std::string GetCfgField(const std::string& text, int n) {
  std::string field = "%" + IntToStr(n);
  if (text.empty()) return field;
  std::string rest = text;
  for (int i = 1; i < n; ++i) {
    size_t cut = 0;
    while (cut < rest.size() && !IsFieldSeparator(rest[cut])) ++cut;
    rest = cut < rest.size() ? rest.substr(cut + 1) : std::string();
  }
  size_t end = 0;
  while (end < rest.size() && !IsFieldSeparator(rest[end])) ++end;
  if (end > 0) field = rest.substr(0, end);
  return field;
}

std::string GetGeneralCfgValue(const std::string& key) { return ReadCfgValue(ConfigsDir + "general.cfg", key); }

std::string LanguageFilePath() {
  if (LanguageIndex < 0 || static_cast<size_t>(LanguageIndex) >= Languages.size())
    throw Exception("Language number " + IntToStr(int64_t{LanguageIndex} + 1) + " is not one of 1 to " +
                    IntToStr(Languages.size()));
  const std::string& folder = Languages[static_cast<size_t>(LanguageIndex)];
  // An entry without a folder name leads to the file in ConfigsDir itself. With SelectedLanguage
  // 2, LanguageIndex is 1 and Languages[1] is empty, so that file is used.
  return folder.empty() ? ConfigsDir + "language.cfg" : ConfigsDir + folder + "\\language.cfg";
}

std::string GetLanguageText(const std::string& key) { return ReadCfgValue(LanguageFilePath(), key); }

void SelectLanguage() {
  // A missing number comes back as "%SelectedLanguage", which is no integer, so StrToInt throws.
  const int32_t selected = StrToInt(GetGeneralCfgValue("SelectedLanguage"));
  if (selected < 1 || static_cast<size_t>(selected) > Languages.size())
    throw Exception("SelectedLanguage " + IntToStr(selected) + " is not one of 1 to " + IntToStr(Languages.size()));
  const std::string folder = GetCfgField(GetGeneralCfgValue("Language"), 1).substr(0, MaxLanguageNameLength);
  if (!IsPlainFolderName(folder)) throw Exception("Language \"" + folder + "\" is not a plain folder name");
  // Both globals are set after the last check, so a throw leaves the former selection in place.
  LanguageIndex = selected - 1;
  Languages[0] = folder;
}

std::string ConfigurationBadText(const std::string& error) {
  return "Configuration is bad: " + error + "\r\nReinstall this software.";
}

bool SelectLanguageAtStartUp() {
  try {
    SelectLanguage();
    return true;
  } catch (const std::exception& e) {
    Dialogs().MessageBox(ConfigurationBadText(e.what()), "ZELMORAN System Backup", MB_OK);
    return false;
  }
}

void ReadMediaSizes() {
  // Each size is assigned once its own StrToInt has succeeded; a bad DVDSize therefore leaves the
  // new CDSize in force.
  CDSize = StrToInt(GetGeneralCfgValue("CDSize"));
  DVDSize = StrToInt(GetGeneralCfgValue("DVDSize"));
  DualDVDSize = StrToInt(GetGeneralCfgValue("DualDVDSize"));
}

const std::vector<std::string> GeneralKeys = {"SelectedLanguage", "Language", "CDSize", "DVDSize", "DualDVDSize"};

// TMainForm::AdjustCaptions asks for the six start window keys by its own literals, so a key
// renamed here must be renamed there and in the language files too.
const std::vector<std::string> LanguageKeys = {
    // start window
    "BackupButton", "RestoreButton", "HelpButton", "AboutButton", "ExitButton", "OpenBackupFileTitle",
    // wait window
    "WaitLabel",
    // backup wizard
    "BackupFormCaption", "SelectBackupType", "UseResque", "BackButton", "FinishButton", "EmptyMedia",
    "Destination", "EstimatedMediaRequred", "BackupObject", "BackupObjectSize", "BackupObjectLabel", "CDCount",
    "DVDCount", "DualDVDCount", "Comment", "TotalSize", "BackupPartition", "BackupDrive", "CreateRescueDisk",
    "MSSelectDrive", "MSSelectSource", "MSSelectSourceDrive", "BackupResult1", "BackupResult2", "BackupResult3",
    "BackupResult4", "MSBackupDriveUnknown", "MSBadBackupPath",
    // restore wizard
    "RestoreFormCaption", "SelectBackupFile", "RsBackupSize", "RsBackupLabel", "RsDestinationDrive",
    "RestoreObjectFile", "OpenFile", "RestoreText", "RebootNow", "FileNotExists", "UnuknowFileType",
    "NoDiskInformation", "ErrorRead", "NoObjectFind", "MSRestoreRestartFailed",
    // both wizards
    "GoReBoot", "GoReBoot2", "MSScriptProblem", "MSScheduleProblem", "MSRestartFailed",
};
