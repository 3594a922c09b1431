/*
 * Turns the packed little-endian object table into wizard rows, working from the outside in.
 * ListTableObjects frames each entry, SplitProperties cuts its property set into records, and
 * Listed makes a row or a damage text from them. Lengths are checked against the bytes left before
 * they are used, so the small readers do no checks of their own. Property values remain pointers
 * into the table, which must stay alive and unchanged during the walk.
 */
#include "frontend/backup_table.h"

#include "platform/win32/win32.h"

namespace {

constexpr uint32_t kPartitionObject = 3;
constexpr uint32_t kWholeDriveObject = 33;
// Offsets in the object information record (property "0").
constexpr size_t kInfoSizeField = 40;
// The last field read is the 8-byte size at offset 40, so 48 bytes are enough.
constexpr size_t kInfoNeeded = kInfoSizeField + 8;
// A packed property record: u32 size, u32 type, the UTF-16 name and its terminator, the value.
constexpr size_t kRecordHead = 8;

// Built byte by byte, so neither alignment nor the host's byte order matters: 34 12 gives 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

std::u16string Utf16(const uint8_t* p, size_t bytes) {
  std::u16string text;
  // An odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes; i += 2) text.push_back(static_cast<char16_t>(U16(p + i)));
  return text;
}

// The label in the front end's ANSI code page; a character the page lacks becomes '?'.
std::string Ansi(const std::u16string& text) {
  // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return "";
  const int units = static_cast<int>(text.size());
  // The first call only measures, since a character may need more than one byte; the second
  // converts. If either fails, the text becomes one '?' per UTF-16 unit.
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, text.data(), units, out.data(), size, nullptr, nullptr) != size)
    return std::string(text.size(), '?');
  return out;
}

struct Property {
  std::u16string name;
  // Points into the table's bytes and is not owned.
  const uint8_t* value = nullptr;
  size_t length = 0;
};

// The records of one property set, each inside the set's bytes.
bool SplitProperties(const uint8_t* set, size_t bytes, std::vector<Property>& out) {
  for (size_t at = 0; at < bytes;) {
    if (bytes - at < kRecordHead + 2) return false;
    const size_t size = U32(set + at);
    // The minimum of 10 bytes, head plus terminator, also guarantees that the walk advances and
    // cannot loop on a size of 0.
    if (size < kRecordHead + 2 || size > bytes - at) return false;
    const uint8_t* record = set + at;
    size_t end = kRecordHead;
    while (end + 1 < size && U16(record + end) != 0) end += 2;
    if (end + 1 >= size) return false;  // a name without its terminator
    // For a 60-byte record named "0" the terminator is found at 10, so the value starts at 12 and
    // is 48 bytes long.
    out.push_back({Utf16(record + kRecordHead, end - kRecordHead), record + end + 2, size - end - 2});
    at += size;
  }
  return true;
}

struct Entry {
  std::u16string name;
  std::vector<Property> properties;
};

// "C:" gives "C:\"; anything but a letter and a colon gives "".
std::string PartitionRoot(const std::u16string& name) {
  if (name.size() != 2 || name[1] != u':') return "";
  const char16_t letter = name[0];
  if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z'))) return "";
  return std::string(1, static_cast<char>(letter)) + ":\\";
}

// The digit of "PHYSICALDRIVE" and one digit; 0 for any other name.
char DriveDigit(const std::u16string& name) {
  static const std::u16string prefix = u"PHYSICALDRIVE";
  // The exact length rules out two-digit numbers: "PHYSICALDRIVE10" gives 0.
  if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const char16_t digit = name.back();
  return digit >= u'0' && digit <= u'9' ? static_cast<char>(digit) : 0;
}

// Returns "" both for an appended object and for one of the other kind, which is skipped; any
// other text reports damage.
std::string Listed(const Entry& entry, bool partitions, std::vector<TBackupObject>& objects) {
  const std::string shown = Ansi(entry.name);
  // The information record must come first in the set, and it is required before the kind is
  // known, so an entry of either kind fails without it.
  if (entry.properties.empty() || entry.properties[0].name != u"0" || entry.properties[0].length < kInfoNeeded)
    return "the object \"" + shown + "\" has no object information";
  const uint8_t* info = entry.properties[0].value;
  const uint32_t kind = U32(info);
  const uint64_t size = U64(info + kInfoSizeField);
  if (kind != (partitions ? kPartitionObject : kWholeDriveObject)) return "";
  // A larger value would turn negative in the signed Size field.
  if (size > static_cast<uint64_t>(INT64_MAX)) return "the object \"" + shown + "\" has an impossible size";
  TBackupObject object;
  object.Size = static_cast<int64_t>(size);
  if (partitions) {
    object.Name = PartitionRoot(entry.name);
    if (object.Name.empty()) return "a partition is named \"" + shown + "\", not a drive letter and a colon";
    for (const Property& p : entry.properties)
      if (p.name == u"Label") {
        std::u16string label = Utf16(p.value, p.length);
        // The label ends at its first zero character, so padding after it is not shown.
        if (const size_t end = label.find(u'\0'); end != std::u16string::npos) label.resize(end);
        object.Label = Ansi(label);
      }
  } else {
    const char digit = DriveDigit(entry.name);
    if (!digit) return "a whole drive is named \"" + shown + "\", not PHYSICALDRIVE and one digit";
    object.Name = std::string("HDD") + digit;
    object.Label = shown;
  }
  object.Origin = object.Name;
  objects.push_back(object);
  return "";
}

}  // namespace

std::string ListTableObjects(const std::vector<uint8_t>& table, uint32_t kinds, std::vector<TBackupObject>& objects) {
  // If both bits are set partitions win; if neither is set whole drives are listed.
  const bool partitions = (kinds & kPartitionKinds) != 0;
  std::vector<TBackupObject> found;
  const uint8_t* bytes = table.data();
  const size_t total = table.size();
  size_t index = 0;
  for (size_t at = 0; at < total; ++index) {
    // u32 parent, u16 name bytes, the name, u32 property-set bytes, the set.
    if (total - at < 6) return "the object table ends inside an entry";
    const size_t nameBytes = U16(bytes + at + 4);
    // The extra 4 covers the property-set length that follows the name, so reading it next stays
    // inside the table.
    if (total - at - 6 < nameBytes + 4) return "an object's name runs past the object table";
    const uint8_t* name = bytes + at + 6;
    const size_t setBytes = U32(name + nameBytes);
    const size_t setAt = at + 6 + nameBytes + 4;
    // The check above ensures setAt is at most total, so this subtraction cannot wrap.
    if (setBytes > total - setAt) return "an object's properties run past the object table";
    Entry entry{Utf16(name, nameBytes), {}};
    // An odd byte count cannot be a UTF-16 name and is reported like a damaged property set.
    if (nameBytes % 2 != 0 || !SplitProperties(bytes + setAt, setBytes, entry.properties))
      return "the object table entry " + std::to_string(index) + " is damaged";
    at = setAt + setBytes;
    // The root entry is framed and checked like the others but never listed.
    if (index == 0) continue;  // the table's root
    if (std::string damage = Listed(entry, partitions, found); !damage.empty()) return damage;
  }
  // The caller's list is touched only here, so damage in a late entry does not leave earlier ones
  // behind.
  objects.insert(objects.end(), found.begin(), found.end());
  return "";
}
