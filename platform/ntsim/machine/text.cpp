/*
 * Converts between the text of line-based files and the values it stands for, and wraps a few file
 * system calls. Readers and writers come in pairs that must stay in step: QuoteWord with
 * SplitWords, ToHexBytes with FromHexBytes, FormatBytes with ParseBytes. Bad input is reported by
 * a false result, with a message where the function takes an error string. No state is kept
 * between calls.
 */
#include "platform/ntsim/machine/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ntsim/machine/host_io.h"

namespace ntsim::text {

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters and the length
// stay as they are.
std::string Upper(const std::string& s) {
  std::string r = s;
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

bool IEquals(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The input product="CD ""X""" comes out as the single word product=CD "X". When it fails, words
// keeps those completed before the open quote.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= n) break;
    std::string word;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < n) {
          if (line[i] == '"') {
            if (i + 1 < n && line[i + 1] == '"') {
              word += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          word += line[i++];
        }
        if (!closed) {
          error = "unclosed quote";
          return false;
        }
      } else {
        word += line[i++];
      }
    }
    // Pushed even when empty, so a bare pair of quotes yields an empty word.
    words.push_back(word);
  }
  return true;
}

bool HoldsLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable in messages.
std::string Printable(const std::string& s) {
  std::string r;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') r += "\\n";
    else if (c == '\r') r += "\\r";
    else if (c == '\t') r += "\\t";
    else if (c == '\0') r += "\\0";
    else if (u < 0x20 || u == 0x7F) r += "\\x" + Hex(u, 2).substr(2);
    else r += c;
  }
  return r;
}

std::string QuoteWord(const std::string& word) {
  // An empty word needs quotes, or SplitWords would not see it at all.
  bool needs = word.empty();
  for (char c : word) {
    if (c == ' ' || c == '\t' || c == '"' || c == '#') needs = true;
  }
  if (!needs) return word;
  std::string r = "\"";
  for (char c : word) {
    if (c == '"') r += '"';
    r += c;
  }
  r += '"';
  return r;
}

bool ParseU64(const std::string& s, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  size_t i = 0;
  unsigned base = 10;
  // A bare 0x stays in base 10 and fails at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    // Tested before multiplying, since the product itself could wrap. With v at
    // 1844674407370955161 in base 10, a digit 5 just reaches the 64-bit maximum and a 6 is
    // refused.
    if (v > (UINT64_MAX - d) / base) return false;
    v = v * base + d;
  }
  out = v;
  return true;
}

bool ParseBytes(const std::string& s, uint64_t& out) {
  static const struct {
    const char* suffix;
    uint64_t factor;
  } kUnits[] = {{"KIB", 1ull << 10}, {"MIB", 1ull << 20}, {"GIB", 1ull << 30}, {"TIB", 1ull << 40},
                {"K", 1ull << 10},   {"M", 1ull << 20},   {"G", 1ull << 30}};
  std::string u = Upper(s);
  for (const auto& unit : kUnits) {
    size_t len = std::strlen(unit.suffix);
    // The suffix matches in any case but needs something before it, so KiB alone ends in ParseU64
    // and fails. So does 64 MiB, because of the blank.
    if (u.size() > len && u.compare(u.size() - len, len, unit.suffix) == 0) {
      uint64_t v;
      if (!ParseU64(s.substr(0, s.size() - len), v)) return false;
      // Keeps the product within 64 bits: 16777215TiB passes, 16777216TiB would be 2 to the 64th
      // and is refused.
      if (v > UINT64_MAX / unit.factor) return false;
      out = v * unit.factor;
      return true;
    }
  }
  return ParseU64(s, out);
}

// Picks the largest unit that divides exactly, so ParseBytes gets the same number back: 1610612736
// is no whole GiB and prints as 1536MiB. Zero divides by every unit, hence its exclusion.
std::string FormatBytes(uint64_t bytes) {
  if (bytes != 0 && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + "GiB";
  if (bytes != 0 && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + "MiB";
  if (bytes != 0 && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + "KiB";
  return std::to_string(bytes);
}

std::string Hex(uint64_t v, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  // The body runs at least once so that zero still gets a digit. The width is a minimum and
  // excludes the 0x: 0x1C at width 4 gives 0x001C.
  do {
    digits.insert(digits.begin(), kDigits[v & 15]);
    v >>= 4;
  } while (v != 0);
  while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
  return "0x" + digits;
}

std::string ToHexBytes(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string r;
  r.reserve(data.size() * 2);
  for (uint8_t b : data) {
    r += kDigits[b >> 4];
    r += kDigits[b & 15];
  }
  return r;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FromHexBytes(const std::string& s, std::vector<uint8_t>& out) {
  out.clear();
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting. An odd
  // digit left at the end makes the result false.
  int high = -1;
  for (char c : s) {
    if (c == ' ' || c == ',' || c == '\t') {
      if (high >= 0) return false;  // a lone digit before a separator
      continue;
    }
    int d = HexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  return high < 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Creates each leading part in turn: a/b/c tries a, a/b, then a/b/c. The empty part before a
// leading slash is skipped.
bool MakeDirs(const std::string& path, std::string& error) {
  if (path.empty()) return true;
  std::string partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && !IsDirectory(partial)) {
      // EEXIST is accepted because another process may create the folder between the check and
      // this call.
      if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create folder " + partial + ": " + std::strerror(errno);
        return false;
      }
    }
    i = slash + 1;
  }
  return true;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool AppendToFile(const std::string& path, const std::string& textToAdd) {
  // O_APPEND places each write at the current end of the file, even while other processes append
  // to it.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool whole = HostWrite(fd, textToAdd.data(), textToAdd.size()).done == textToAdd.size();
  // The close comes first in the condition so that the descriptor is released after a short write
  // too.
  return ::close(fd) == 0 && whole;
}

}  // namespace ntsim::text
