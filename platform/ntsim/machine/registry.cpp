// The registry store of a machine: text file registry.txt, rewritten whole and atomically on change.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {

std::string NormaliseKeyPath(const std::string& key) {
  static const struct {
    const char* prefix;
    const char* nt;
  } kRoots[] = {{"HKEY_LOCAL_MACHINE", "\\REGISTRY\\MACHINE"}, {"HKLM", "\\REGISTRY\\MACHINE"},
                {"HKEY_USERS", "\\REGISTRY\\USER"},           {"HKU", "\\REGISTRY\\USER"}};
  std::string k = key;
  std::string u = text::Upper(k);
  for (const auto& r : kRoots) {
    size_t len = std::char_traits<char>::length(r.prefix);
    // The prefix has to end the path or be followed by a backslash, so HKLMX\A is not taken for
    // HKLM. Upper keeps the length, so offsets in u also hold in k.
    if (u.compare(0, len, r.prefix) == 0 && (u.size() == len || u[len] == '\\')) {
      k = std::string(r.nt) + k.substr(len);
      break;
    }
  }
  std::string out;
  for (char c : k) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

bool KeyPathsEqual(const std::string& a, const std::string& b) {
  return text::Upper(NormaliseKeyPath(a)) == text::Upper(NormaliseKeyPath(b));
}

// There is no error result: bytes that cannot be decoded become U+FFFD and the rest is still
// converted.
std::u16string Utf8ToUtf16(const std::string& s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      // A stray continuation byte or a byte from F8 up cannot start a character, so it is replaced
      // alone.
      out += u'\xFFFD';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text yields one U+FFFD. This test also keeps the reads
    // of s[i + j] below in range.
    if (i + len > s.size()) {
      out += u'\xFFFD';
      break;
    }
    bool ok = true;
    for (size_t j = 1; j < len; ++j) {
      unsigned char cc = static_cast<unsigned char>(s[i + j]);
      if ((cc & 0xC0) != 0x80) ok = false;
      // Each continuation byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 0x29 is 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out += u'\xFFFD';
      // Only the lead byte is skipped, so valid text behind it survives: E2 41 42 gives U+FFFD, A,
      // B.
      ++i;
      continue;
    }
    // Code points above the 16-bit range need a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // which splits into D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

// The length comes from count alone, so zero units inside the text are converted like other
// characters and do not end it.
std::string Utf16ToUtf8(const char16_t* t, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    uint32_t cp = t[i];
    // A high surrogate is joined only with a low one right behind it and within count. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600. A surrogate without its partner
    // becomes U+FFFD.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Units are written low byte first whatever the host's byte order, followed by a two-byte zero:
// "A" becomes 41 00 00 00.
static void PutUtf16(std::vector<uint8_t>& out, const std::u16string& s) {
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

std::vector<uint8_t> EncodeRegSz(const std::string& utf8) {
  std::vector<uint8_t> out;
  PutUtf16(out, Utf8ToUtf16(utf8));
  return out;
}

// Every entry carries its own terminator and one more zero unit ends the list: A and B give 41 00
// 00 00 42 00 00 00 00 00. An empty list is just the two closing zero bytes.
std::vector<uint8_t> EncodeRegMultiSz(const std::vector<std::string>& entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries) PutUtf16(out, Utf8ToUtf16(e));
  out.push_back(0);
  out.push_back(0);
  return out;
}

// ---------------------------------------------------------------- the store file

namespace {

const char* kStoreName = "registry.txt";
// The lock has a file of its own, apart from the store that is rewritten on change.
const char* kLockName = "registry.lock";

// Holds an exclusive lock on the machine's registry while a change is read, made and written.
class StoreLock {
 public:
  explicit StoreLock(const std::string& dir) {
    fd_ = ::open(text::Join(dir, kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // This waits until the current holder lets go. The lock belongs to this one open of the file,
    // so a second StoreLock on the same folder within the same thread would wait for ever; do not
    // call one locking method from another.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  // A copy would unlock and close the same descriptor a second time.
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// Expects a normalised path in upper case. RegKeyExists reports these keys as present even when
// the store is empty.
bool IsRootKey(const std::string& upperKey) {
  return upperKey == "\\REGISTRY" || upperKey == "\\REGISTRY\\MACHINE" || upperKey == "\\REGISTRY\\USER";
}

// Sections follow the order of keys, then come keys known only from a value, in order of first
// appearance. A listed key without values still gets its header, which is how empty keys survive a
// save.
std::string FormatStore(const std::vector<RegValue>& values, const std::vector<std::string>& keys) {
  std::string r = "# ntsim registry store: [KEY] then \"NAME\"=TYPE:HEX lines; rewritten whole on change\n";
  std::vector<std::string> order = keys;
  for (const auto& v : values) {
    bool seen = false;
    for (const auto& k : order)
      if (text::Upper(k) == text::Upper(v.key)) seen = true;
    if (!seen) order.push_back(v.key);
  }
  for (const auto& k : order) {
    r += "[" + k + "]\n";
    for (const auto& v : values) {
      if (text::Upper(v.key) != text::Upper(k)) continue;
      std::string name = "\"";
      // A quote inside a name is doubled, which ParseStore undoes. Name a"b with type 4 and bytes
      // 01 00 00 00 is written as "a""b"=4:01000000.
      for (char c : v.name) {
        if (c == '"') name += '"';
        name += c;
      }
      r += name + "\"=" + std::to_string(v.type) + ":" + text::ToHexBytes(v.data) + "\n";
    }
  }
  return r;
}

// A value line belongs to the last [KEY] line above it. Reading stops at the first bad line with
// its number in error, and the lists then hold what was read before it.
bool ParseStore(const std::string& content, std::vector<RegValue>& values, std::vector<std::string>& keys,
                std::string& error) {
  values.clear();
  keys.clear();
  std::string key;
  size_t pos = 0;
  int line = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    // The last line may lack its line feed.
    if (nl == std::string::npos) nl = content.size();
    std::string l = content.substr(pos, nl - pos);
    pos = nl + 1;
    ++line;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.empty() || l[0] == '#') continue;
    auto bad = [&](const char* why) {
      error = "registry.txt line " + std::to_string(line) + ": " + why;
      return false;
    };
    if (l[0] == '[') {
      // A lone [ fails here as well, so the length of size() - 2 below cannot wrap around.
      if (l.back() != ']') return bad("a key line ends with ]");
      // Normalising lets a store edited by hand use HKLM or HKU spellings.
      key = NormaliseKeyPath(l.substr(1, l.size() - 2));
      keys.push_back(key);
      continue;
    }
    // A value line before the first key line is refused, since it would have no key to belong to.
    if (l[0] != '"' || key.empty()) return bad("expected [KEY] or \"NAME\"=TYPE:HEX");
    std::string name;
    size_t i = 1;
    bool closed = false;
    while (i < l.size()) {
      if (l[i] == '"') {
        if (i + 1 < l.size() && l[i + 1] == '"') {
          name += '"';
          i += 2;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      name += l[i++];
    }
    if (!closed || i >= l.size() || l[i] != '=') return bad("a value line reads \"NAME\"=TYPE:HEX");
    // The search starts behind the closing quote and equals sign, so colons and equals signs
    // within a name do no harm. The type may be decimal or 0x hex but has to fit 32 bits.
    size_t colon = l.find(':', i + 1);
    uint64_t type;
    if (colon == std::string::npos || !text::ParseU64(l.substr(i + 1, colon - i - 1), type) || type > 0xFFFFFFFFull)
      return bad("bad value type");
    RegValue v;
    v.key = key;
    v.name = name;
    v.type = static_cast<uint32_t>(type);
    // Nothing after the colon is valid and means a value with no data.
    if (!text::FromHexBytes(l.substr(colon + 1), v.data)) return bad("bad hex data");
    values.push_back(std::move(v));
  }
  return true;
}

}  // namespace

// False means a malformed store. The parser's message is dropped here, so RegSet and RegCreateKey
// supply their own.
bool Machine::LoadRegistry(std::vector<RegValue>& values, std::vector<std::string>& keys) {
  std::string content, error;
  values.clear();
  keys.clear();
  if (!ReadFileText(text::Join(dir_, kStoreName), content)) return true;  // no store yet: empty
  return ParseStore(content, values, keys, error);
}

namespace {

// The store as text, or false when its reader could not read that text back.
bool FormatReadableStore(const std::vector<RegValue>& values, const std::vector<std::string>& keys,
                         std::string& out, std::string& error) {
  // Names are checked before formatting because a line break would split one record into two
  // lines, and this gives a clearer message than the read-back test.
  for (const auto& k : keys) {
    if (text::HoldsLineBreak(k)) {
      error = "key name '" + text::Printable(k) + "' holds a line break, which the registry store cannot keep";
      return false;
    }
  }
  for (const auto& v : values) {
    if (text::HoldsLineBreak(v.key) || text::HoldsLineBreak(v.name)) {
      error = "key or value name '" + text::Printable(v.key) + "' '" + text::Printable(v.name) +
              "' holds a line break, which the registry store cannot keep";
      return false;
    }
  }
  out = FormatStore(values, keys);
  std::vector<RegValue> readValues;
  std::vector<std::string> readKeys;
  std::string readError;
  // The text is parsed and formatted again before anything reaches the disk, and any difference
  // refuses the change. For example, a key listed twice with one value prints two value lines;
  // these read back as two values, which would print as four.
  if (!ParseStore(out, readValues, readKeys, readError) || FormatStore(readValues, readKeys) != out) {
    error = "the registry store would not read back after this change (" + readError + ")";
    return false;
  }
  return true;
}

}  // namespace

// The store file is written only after the text has passed the read-back test, so a refused change
// leaves the old store in place.
bool Machine::SaveRegistry(const std::vector<RegValue>& values, const std::vector<std::string>& keys,
                           std::string& error) {
  std::string content;
  return FormatReadableStore(values, keys, content, error) &&
         WriteFileAtomic(text::Join(dir_, kStoreName), content, error);
}

// Unlike Machine::LoadRegistry, a file that cannot be read is an error here, and the parser's
// message reaches the caller.
bool LoadRegistryFile(const std::string& path, std::vector<RegValue>& values, std::vector<std::string>& keys,
                      std::string& error) {
  std::string content;
  if (!ReadFileText(path, content)) {
    error = "cannot read " + path;
    return false;
  }
  return ParseStore(content, values, keys, error);
}

// Takes no lock, so the caller has to make sure nobody else is changing that file.
bool WriteRegistryFile(const std::string& path, const std::vector<RegValue>& values,
                       const std::vector<std::string>& keys, std::string& error) {
  std::string content;
  return FormatReadableStore(values, keys, content, error) && WriteFileAtomic(path, content, error);
}

// The store is read anew on each call, so changes saved by other processes are seen. Key and name
// match in any letter case, and out is untouched when nothing matches.
bool Machine::RegGet(const std::string& key, const std::string& name, RegValue& out) {
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  if (!LoadRegistry(values, keys)) return false;
  std::string k = text::Upper(NormaliseKeyPath(key));
  std::string n = text::Upper(name);
  for (const auto& v : values) {
    if (text::Upper(v.key) == k && text::Upper(v.name) == n) {
      out = v;
      return true;
    }
  }
  return false;
}

bool Machine::RegSet(const RegValue& value, std::string& error) {
  // The lock has to precede the load: two writers starting from the same content would otherwise
  // each save their own change and lose the other's.
  StoreLock lock(dir_);
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  if (!LoadRegistry(values, keys)) {
    error = "the registry store of " + dir_ + " cannot be read";
    return false;
  }
  RegValue v = value;
  v.key = NormaliseKeyPath(v.key);
  // HKLM alone passes, as it normalises to \REGISTRY\MACHINE, while \REGISTRY itself does not.
  if (text::Upper(v.key).rfind("\\REGISTRY\\", 0) != 0) {
    error = "key '" + value.key + "' is not under \\REGISTRY\\ (or HKLM\\)";
    return false;
  }
  std::string k = text::Upper(v.key);
  std::string n = text::Upper(v.name);
  bool replaced = false;
  for (auto& old : values) {
    if (text::Upper(old.key) == k && text::Upper(old.name) == n) {
      v.key = old.key;  // the key keeps the case it was made with
      v.name = old.name;
      old = v;
      replaced = true;
    }
  }
  if (!replaced) {
    // A new value takes the spelling of its key as already listed. An unlisted key need not be
    // added, because FormatStore opens a section for it from the value.
    for (const auto& existing : keys)
      if (text::Upper(existing) == k) v.key = existing;
    values.push_back(v);
  }
  return SaveRegistry(values, keys, error);
}

// False covers an unreadable store, a value that is not there and a failed save alike.
bool Machine::RegDelete(const std::string& key, const std::string& name) {
  StoreLock lock(dir_);
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  if (!LoadRegistry(values, keys)) return false;
  std::string k = text::Upper(NormaliseKeyPath(key));
  std::string n = text::Upper(name);
  auto it = std::find_if(values.begin(), values.end(), [&](const RegValue& v) {
    return text::Upper(v.key) == k && text::Upper(v.name) == n;
  });
  if (it == values.end()) return false;
  // The key itself stays, as it does when a value is deleted on the platform.
  bool listed = false;
  for (const auto& existing : keys)
    if (text::Upper(existing) == k) listed = true;
  // FormatStore writes only listed keys and keys with values, so the key must be listed before its
  // last value goes. The name is copied before erase makes the iterator invalid.
  if (!listed) keys.push_back(it->key);
  values.erase(it);
  std::string error;
  return SaveRegistry(values, keys, error);
}

bool Machine::RegKeyExists(const std::string& key) {
  std::string k = text::Upper(NormaliseKeyPath(key));
  if (IsRootKey(k)) return true;
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  if (!LoadRegistry(values, keys)) return false;
  // A key also exists when something is stored beneath it: \REGISTRY\MACHINE\A is covered by
  // \REGISTRY\MACHINE\A\B, but not by \REGISTRY\MACHINE\AB, where the next character is no
  // backslash.
  auto covers = [&](const std::string& existing) {
    std::string e = text::Upper(existing);
    return e == k || (e.size() > k.size() && e.compare(0, k.size(), k) == 0 && e[k.size()] == '\\');
  };
  for (const auto& e : keys)
    if (covers(e)) return true;
  for (const auto& v : values)
    if (covers(v.key)) return true;
  return false;
}

bool Machine::RegCreateKey(const std::string& key, std::string& error) {
  std::string norm = NormaliseKeyPath(key);
  if (text::Upper(norm).rfind("\\REGISTRY\\", 0) != 0) {
    error = "key '" + key + "' is not under \\REGISTRY\\ (or HKLM\\)";
    return false;
  }
  // An existing key counts as success and nothing is written, even if it exists only as the parent
  // of another.
  if (RegKeyExists(norm)) return true;
  StoreLock lock(dir_);
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  if (!LoadRegistry(values, keys)) {
    error = "the registry store of " + dir_ + " cannot be read";
    return false;
  }
  // Parents are not added: after creating A\B\C, RegKeyExists finds A and A\B through this one
  // entry.
  keys.push_back(norm);
  return SaveRegistry(values, keys, error);
}

// Returns the key's own values in store order, without those of its subkeys. A missing key and a
// key without values both give an empty list.
std::vector<RegValue> Machine::RegValues(const std::string& key) {
  std::vector<RegValue> values, out;
  std::vector<std::string> keys;
  LoadRegistry(values, keys);
  std::string k = text::Upper(NormaliseKeyPath(key));
  for (const auto& v : values)
    if (text::Upper(v.key) == k) out.push_back(v);
  return out;
}

// Keys that hold no values leave no trace in this result.
std::vector<RegValue> Machine::RegAll() {
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  LoadRegistry(values, keys);
  return values;
}

}  // namespace ntsim
