// The registry editor's import of a registry file ("REGEDIT4" in the ANSI code page, or the
// UTF-16 "Windows Registry Editor Version 5.00"): keys, string values and DWORD values.
#include "platform/win32/registry_editor.h"

#include <vector>

#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Runs one import from command line to registry: the first word that is no option names the file,
// which is read whole, decoded, split into lines and checked for a known header. Import then walks
// the lines with one current key, which a "[...]" line replaces and value lines write to. A line
// that cannot be used is counted and does not stop the import. The outcome goes to the event log,
// since the caller gets no result.
const char16_t kEditorName[] = u"\\REGEDIT.EXE";
const char16_t kHeader4[] = u"REGEDIT4";
const char16_t kHeader5[] = u"Windows Registry Editor Version 5.00";
// A registry file larger than this is no file the installation supplies.
constexpr DWORD kMaxFileBytes = 1u << 20;

// If the conversion fails, each UTF-16 unit becomes a question mark, so the event can still be
// written.
std::string Printable(const std::u16string& text) {
  std::string out;
  if (!ToNarrow(CP_UTF8, text.data(), text.size(), out)) out.assign(text.size(), '?');
  return out;
}

void Log(const std::string& what) {
  if (ntsim::Machine* m = CurrentMachine()) m->AppendEvent("win32", "regedit " + what);
}

// Blank-separated words of a command line; double quotes group, and are not kept.
std::vector<std::u16string> Words(const std::u16string& line) {
  std::vector<std::u16string> words;
  std::u16string word;
  // any tells an empty word from no word: "" in quotes gives an empty word, while several blanks
  // in a row give none. The line -s "C:\My Files\a.reg" gives two words, the second with its
  // blank.
  bool quoted = false, any = false;
  for (char16_t c : line) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

// The whole file, or false when it cannot be opened or read or is too large.
bool ReadWhole(const std::u16string& path, std::vector<uint8_t>& bytes, std::string& why) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = "cannot open it (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bytes.clear();
  uint8_t chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
      // The error is put into the text before CloseHandle, which could change the last error.
      why = "cannot read it (error " + std::to_string(GetLastError()) + ")";
      CloseHandle(h);
      return false;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Tested after each chunk, so reading stops at most one chunk beyond the limit. A file of
    // exactly 1048576 bytes is accepted.
    if (bytes.size() > kMaxFileBytes) {
      why = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
      CloseHandle(h);
      return false;
    }
  }
  CloseHandle(h);
  return true;
}

// The bytes FF FE at the start mark UTF-16, low byte first, and are not part of the text. Anything
// else is read in the ANSI code page. The header line plays no part in this choice, so either
// header is accepted in either encoding.
std::u16string TextOf(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    return Utf16Of(std::vector<uint8_t>(bytes.begin() + 2, bytes.end()));
  std::u16string text;
  ToWide(CP_ACP, reinterpret_cast<const char*>(bytes.data()), bytes.size(), text);
  return text;
}

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Runs one step past the end so that a last line without a line break is kept. "a\r\nb" gives
  // "a" and "b"; "a\n" gives "a" and an empty line, which Import skips.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // Takes the pair CR LF as one break; otherwise each such pair would add an empty line.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return lines;
}

std::u16string Trimmed(const std::u16string& s) {
  size_t a = s.find_first_not_of(u" \t");
  if (a == std::u16string::npos) return u"";
  size_t b = s.find_last_not_of(u" \t");
  return s.substr(a, b - a + 1);
}

// A quoted text at pos with the escapes \\ and \"; pos ends after the closing quote.
bool Quoted(const std::u16string& line, size_t& pos, std::u16string& out) {
  if (pos >= line.size() || line[pos] != u'"') return false;
  out.clear();
  for (++pos; pos < line.size(); ++pos) {
    char16_t c = line[pos];
    if (c == u'"') {
      ++pos;
      return true;
    }
    // Whatever follows a backslash is taken as it stands, so an escaped quote does not end the
    // text, and \n gives the letter n.
    if (c == u'\\' && pos + 1 < line.size()) c = line[++pos];
    out += c;
  }
  return false;
}

// Takes one to eight hex digits, which cannot exceed 32 bits: "1F" gives 1 * 16 + 15 = 31. A sign,
// a blank or a prefix makes it fail, and value may then hold a partial result.
bool Dword(const std::u16string& digits, DWORD& value) {
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char16_t c : digits) {
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
            : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    if (d < 0) return false;
    value = value * 16 + static_cast<DWORD>(d);
  }
  return true;
}

// Opens a key given as the file names it ("HKEY_LOCAL_MACHINE\..."), making every missing level.
HKEY CreatePath(const std::u16string& path) {
  size_t slash = path.find(u'\\');
  std::u16string root = Upper(path.substr(0, slash));
  HKEY key = root == u"HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : root == u"HKEY_USERS" ? HKEY_USERS : nullptr;
  // A root named alone is refused, as is any root but these two, so values are not written
  // directly into a root.
  if (!key || slash == std::u16string::npos) return nullptr;
  std::u16string rest = path.substr(slash + 1);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string::npos) end = rest.size();
    std::u16string part = rest.substr(start, end - start);
    // Empty parts, from doubled or trailing backslashes, are skipped.
    if (!part.empty()) {
      HKEY next = nullptr;
      LSTATUS rc = RegCreateKeyExW(key, part.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   &next, nullptr);
      // The parent is closed once the child has been tried, whether or not that worked, so one
      // handle at most stays open. For "SOFTWARE\A", SOFTWARE is opened, A is opened below it, and
      // SOFTWARE is closed. The predefined roots are not opened here and so not closed.
      if (key != HKEY_LOCAL_MACHINE && key != HKEY_USERS) RegCloseKey(key);
      if (rc != ERROR_SUCCESS) return nullptr;
      key = next;
    }
    start = end + 1;
  }
  // Still at the root means that the path had only empty parts. Any other key belongs to the
  // caller, who must close it.
  return key == HKEY_LOCAL_MACHINE || key == HKEY_USERS ? nullptr : key;
}

// One value line under the current key; false when it is no string or DWORD value.
bool SetValue(HKEY key, const std::u16string& line) {
  size_t pos = 0;
  std::u16string name;
  // The line must not be empty. "@" stands for the key's default value, whose name is empty.
  if (line[0] == u'@') pos = 1;
  else if (!Quoted(line, pos, name)) return false;
  std::u16string data = Trimmed(line.substr(pos));
  if (data.empty() || data[0] != u'=') return false;
  data = Trimmed(data.substr(1));
  std::vector<uint8_t> bytes;
  DWORD type = 0;
  if (!data.empty() && data[0] == u'"') {
    size_t at = 0;
    std::u16string text;
    // Only blanks may follow the closing quote; with other text after it, the line is refused as a
    // whole.
    if (!Quoted(data, at, text) || !Trimmed(data.substr(at)).empty()) return false;
    type = REG_SZ;
    for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)});
    // The stored string includes its terminator: "AB" becomes 41 00 42 00 00 00, six bytes.
    bytes.insert(bytes.end(), {0, 0});
  } else if (Upper(data.substr(0, 6)) == u"DWORD:") {
    DWORD value = 0;
    if (!Dword(data.substr(6), value)) return false;
    type = REG_DWORD;
    // Low byte first: dword:12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  } else {
    return false;
  }
  return RegSetValueExW(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

void Import(const std::u16string& file) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWhole(file, bytes, why)) {
    Log("passes over " + Printable(file) + ": " + why);
    return;
  }
  std::vector<std::u16string> lines = Lines(TextOf(bytes));
  size_t first = 0;
  while (first < lines.size() && Trimmed(lines[first]).empty()) ++first;
  if (first == lines.size() || (Trimmed(lines[first]) != kHeader4 && Trimmed(lines[first]) != kHeader5)) {
    Log("passes over " + Printable(file) + ": it is no registry file");
    return;
  }
  HKEY key = nullptr;
  bool inKey = false;
  int values = 0, passed = 0;
  for (size_t i = first + 1; i < lines.size(); ++i) {
    std::u16string line = Trimmed(lines[i]);
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      // The old key is let go before the new line is judged. If the new key is refused or cannot
      // be made, key stays null and the values below it are passed over, so they do not land in
      // the key before it.
      if (key) RegCloseKey(key);
      key = nullptr;
      size_t close = line.rfind(u']');
      // A key to delete ("[-...]") is more than the installation's file asks of this editor.
      inKey = close != std::u16string::npos && line[1] != u'-';
      if (inKey) key = CreatePath(line.substr(1, close - 1));
      if (!key) ++passed;
      continue;
    }
    // Blank lines and comments do not get this far, so they are in neither count.
    if (inKey && key && SetValue(key, line)) ++values;
    else ++passed;
  }
  if (key) RegCloseKey(key);
  Log("imported " + Printable(file) + ": " + std::to_string(values) + " values, " + std::to_string(passed) +
      " lines passed over");
}

}  // namespace

// The folder's length must be above 0 and below MAX_PATH; other results mean that the call failed
// or the buffer was too small, and then no file matches.
bool IsRegistryEditor(const std::u16string& file) {
  char16_t folder[MAX_PATH];
  UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  return Upper(file) == Upper(std::u16string(folder, n) + kEditorName);
}

void RunRegistryEditor(const std::u16string& parameters) {
  for (const std::u16string& word : Words(parameters)) {
    // Options are skipped without a look at their meaning. The first other word is imported and
    // the words after it are ignored.
    if (word[0] == u'-' || word[0] == u'/') continue;
    Import(word);
    return;
  }
  Log("was given no file");
}

}  // namespace win32sim
