// The unit Configs: "general.cfg" and the chosen language's "language.cfg". Both are lines of
// a key, a separator (TAB, blank or '=') and a value; keys are compared without regard to
// case and the first matching line wins. Every lookup reads its file whole; a missing file
// is created and a missing key appended with an empty value. Errors of the file system
// throw Exception with its text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Program folder without a trailing backslash, and the configuration folder: before start-up
// sets it, "\configs\" alone.
extern std::string AppDir;
// The program folder with its trailing backslash.
extern std::string AppPath;
extern std::string ConfigsDir;
// Language folder names; only the first is ever filled, from Language.
extern std::array<std::string, 41> Languages;
constexpr size_t MaxLanguageNameLength = 20;
// SelectedLanguage minus 1.
extern int32_t LanguageIndex;

bool IsCfgSeparator(char c);
// 1-based position of the first TAB, blank, '=' or ':'; the line's length when it has none.
int GetCfgKeyEnd(const std::string& line);
// -1 for a line shorter than 3 characters, else GetCfgKeyEnd.
int GetCfgValueStart(const std::string& line);
// Cleans a raw value into value; value stays as it was when nothing remains.
void TrimCfgValue(const std::string& raw, std::string& value);
// Index of the first line that holds the key followed by a blank, a TAB or '='; -1 for none.
int FindCfgLine(const std::vector<std::string>& lines, const std::string& key);
// Replaces the key's first line, or appends one, with the key, a TAB and the value.
bool WriteCfgValue(const std::string& path, const std::string& key, const std::string& value);
// The key's value, or "%" and the key.
std::string ReadCfgValue(const std::string& path, const std::string& key);
// The n-th field (from 1) of a text whose fields are split by TAB, blank, '=' or ':', or
// "%" and n when it is empty.
std::string GetCfgField(const std::string& text, int n);

std::string GetGeneralCfgValue(const std::string& key);
std::string GetLanguageText(const std::string& key);
// The path GetLanguageText reads.
std::string LanguageFilePath();

// Sets LanguageIndex and the first language folder from "general.cfg". Throws on a
// SelectedLanguage that is no integer or selects no entry of Languages, on a folder name
// that is not a plain folder name, and on the file system's errors.
void SelectLanguage();
// The text of the start-up's failure box for an error of SelectLanguage.
std::string ConfigurationBadText(const std::string& error);
// SelectLanguage at start-up: false after the failure box was shown; the program then ends.
bool SelectLanguageAtStartUp();

// MB per CD, DVD and dual-layer DVD for the backup wizard's media estimate.
extern int32_t CDSize, DVDSize, DualDVDSize;
// Reads the three sizes in that order from "general.cfg"; the first that is missing or no
// integer throws, and it and the sizes after it keep their values.
void ReadMediaSizes();

// Every key the front end reads from "language.cfg", and from "general.cfg".
extern const std::vector<std::string> LanguageKeys;
extern const std::vector<std::string> GeneralKeys;
