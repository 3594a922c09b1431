// Registry keys and values over the machine's store.
#include <cstring>

#include "platform/ntsim/kernel/kernel.h"

namespace ntsim::kernel {
namespace {

// Works byte by byte and keeps the length, so ExistingKey can use positions found in the result on
// the original string.
std::string Upper(const std::string& s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The store may hold a control set under either of its two names.
std::string ExistingKey(Machine& m, const std::string& key) {
  // The name as given wins; an alias is tried only when that key is absent.
  if (m.RegKeyExists(key)) return key;
  static const std::pair<std::string, std::string> aliases[] = {{"\\CURRENTCONTROLSET", "\\ControlSet001"},
                                                                 {"\\CONTROLSET001", "\\CurrentControlSet"}};
  std::string up = Upper(key);
  for (const auto& [from, to] : aliases) {
    size_t at = up.find(from);
    if (at == std::string::npos) continue;
    // Only the matched part is swapped, and the rest keeps its spelling:
    // \Registry\Machine\System\CurrentControlSet\Control becomes
    // \Registry\Machine\System\ControlSet001\Control.
    std::string other = key.substr(0, at) + to + key.substr(at + from.size());
    if (m.RegKeyExists(other)) return other;
  }
  return {};
}

// Accepts the registry root or a path below it. The backslash in the prefix test keeps out names
// such as \RegistryX. The path is stored in out even when it is refused, which lets NtOpenKey log
// it.
NTSTATUS KeyName(POBJECT_ATTRIBUTES oa, std::string& out) {
  std::u16string name;
  NTSTATUS st = NameOf(oa, name);
  if (!NT_SUCCESS(st)) return st;
  out = NormaliseKeyPath(Utf8Of(name));
  if (Upper(out).rfind("\\REGISTRY\\", 0) != 0 && Upper(out) != "\\REGISTRY") return STATUS_OBJECT_PATH_SYNTAX_BAD;
  return STATUS_SUCCESS;
}

// A rescue start sees no BootExecute: the rescue system's registry lacks it.
bool HiddenInRescue(const std::string& key, const std::string& name) {
  if (!S().rescue) return false;
  std::string k = Upper(key);
  // 16 is the length of \SESSION MANAGER. The size test must come first, or the subtraction would
  // wrap for short keys. Matching only the end of the key covers every control set name.
  return Upper(name) == "BOOTEXECUTE" && k.size() >= 16 && k.compare(k.size() - 16, 16, "\\SESSION MANAGER") == 0;
}

// A hidden value looks just like a missing one. Queries come through here, while setting and
// deleting go straight to the store.
bool FindValue(Machine& m, const std::string& key, const std::string& name, RegValue& out) {
  if (HiddenInRescue(key, name)) return false;
  return m.RegGet(key, name, out);
}

// Works in two passes: the first computes the fixed header and the full size, the second fills the
// buffer. For a partial query of 4 data bytes the header is 12 and the need 16: a length of 8 is
// too small, 12 gets the header with an overflow status, and 16 gets everything.
NTSTATUS PutValueInfo(const RegValue& v, KEY_VALUE_INFORMATION_CLASS cls, PVOID buffer, ULONG length,
                      PULONG resultLength) {
  std::u16string name = Utf8ToUtf16(v.name);
  ULONG nameBytes = static_cast<ULONG>(name.size() * 2);
  ULONG dataBytes = static_cast<ULONG>(v.data.size());
  ULONG fixed, need;
  switch (cls) {
    case KeyValueBasicInformation:
      // offsetof is used because sizeof would also count the placeholder array at the end and any
      // padding.
      fixed = offsetof(KEY_VALUE_BASIC_INFORMATION, Name);
      need = fixed + nameBytes;
      break;
    case KeyValueFullInformation:
      fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
      need = fixed + nameBytes + dataBytes;
      break;
    case KeyValuePartialInformation:
      fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
      need = fixed + dataBytes;
      break;
    default:
      return STATUS_INVALID_PARAMETER;
  }
  // Set before the length test, so a caller can pass no buffer, learn the size and call again.
  if (resultLength) *resultLength = need;
  if (!buffer || length < fixed) return STATUS_BUFFER_TOO_SMALL;
  auto* out = static_cast<unsigned char*>(buffer);
  bool whole = length >= need;
  switch (cls) {
    case KeyValueBasicInformation: {
      KEY_VALUE_BASIC_INFORMATION r{};
      r.Type = v.type;
      r.NameLength = nameBytes;
      // The header is built locally and copied, so the caller's buffer needs no special alignment
      // and no byte past the header is touched.
      std::memcpy(out, &r, fixed);
      if (whole) std::memcpy(out + fixed, name.data(), nameBytes);
      break;
    }
    case KeyValueFullInformation: {
      KEY_VALUE_FULL_INFORMATION r{};
      r.Type = v.type;
      // Data follows the name with no padding: after the 20-byte header, a four-letter name takes
      // 8 bytes and the data starts at 28.
      r.DataOffset = fixed + nameBytes;
      r.DataLength = dataBytes;
      r.NameLength = nameBytes;
      std::memcpy(out, &r, fixed);
      if (whole) {
        std::memcpy(out + fixed, name.data(), nameBytes);
        if (dataBytes) std::memcpy(out + fixed + nameBytes, v.data.data(), dataBytes);
      }
      break;
    }
    // Only the partial class gets here, as the first switch has already returned for unknown ones.
    default: {
      KEY_VALUE_PARTIAL_INFORMATION r{};
      r.Type = v.type;
      r.DataLength = dataBytes;
      std::memcpy(out, &r, fixed);
      if (whole && dataBytes) std::memcpy(out + fixed, v.data.data(), dataBytes);
      break;
    }
  }
  // The header is filled either way; the rest only when all of it fits.
  return whole ? STATUS_SUCCESS : STATUS_BUFFER_OVERFLOW;
}

std::string Details(const std::string& key, const std::string& name, NTSTATUS st) {
  return key + " \"" + name + "\" status=" + Hex32(static_cast<uint32_t>(st));
}

}  // namespace
}  // namespace ntsim::kernel

using namespace ntsim::kernel;

// The handle is cleared first, so a failed open leaves null in it. Once a machine is present,
// failed lookups are logged as well as good ones.
NTSTATUS NTAPI NtOpenKey(PHANDLE KeyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES ObjectAttributes) {
  if (!KeyHandle) return STATUS_INVALID_PARAMETER;
  *KeyHandle = nullptr;
  ntsim::Machine* m = M();
  if (!m) return STATUS_NO_SUCH_DEVICE;
  std::string key;
  NTSTATUS st = KeyName(ObjectAttributes, key);
  std::string found;
  if (NT_SUCCESS(st)) {
    found = ExistingKey(*m, key);
    if (found.empty()) st = STATUS_OBJECT_NAME_NOT_FOUND;
  }
  LogEvent("regopen", key + " status=" + Hex32(static_cast<uint32_t>(st)));
  if (!NT_SUCCESS(st)) return st;
  auto k = std::make_shared<KeyObject>();
  // Keeps the name the store really has, possibly the alias, so later value calls on this handle
  // reach that key.
  k->path = found;
  *KeyHandle = AddHandle(k);
  return STATUS_SUCCESS;
}

// Opens the key if it exists under either control set name; otherwise creates it under the name
// asked for. Disposition tells the caller which happened, and is left alone on failure.
NTSTATUS NTAPI NtCreateKey(PHANDLE KeyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES ObjectAttributes, ULONG, PUNICODE_STRING,
                           ULONG, PULONG Disposition) {
  if (!KeyHandle) return STATUS_INVALID_PARAMETER;
  *KeyHandle = nullptr;
  ntsim::Machine* m = M();
  if (!m) return STATUS_NO_SUCH_DEVICE;
  std::string key;
  NTSTATUS st = KeyName(ObjectAttributes, key);
  if (!NT_SUCCESS(st)) return st;
  std::string found = ExistingKey(*m, key);
  ULONG disposition = REG_OPENED_EXISTING_KEY;
  if (found.empty()) {
    std::string error;
    if (!m->RegCreateKey(key, error)) return STATUS_ACCESS_DENIED;
    found = key;
    disposition = REG_CREATED_NEW_KEY;
  }
  LogEvent("regcreate", found + (disposition == REG_CREATED_NEW_KEY ? " created" : " opened"));
  if (Disposition) *Disposition = disposition;
  auto k = std::make_shared<KeyObject>();
  k->path = found;
  *KeyHandle = AddHandle(k);
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                               KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                               ULONG Length, PULONG ResultLength) {
  auto k = FindAs<KeyObject>(KeyHandle, ObjKind::Key);
  if (!k) return STATUS_INVALID_HANDLE;
  std::string name = Utf8Of(ValueName);
  ntsim::RegValue v;
  // When the value is missing, PutValueInfo is not called and ResultLength stays as it was.
  NTSTATUS st = FindValue(*M(), k->path, name, v)
                    ? PutValueInfo(v, KeyValueInformationClass, KeyValueInformation, Length, ResultLength)
                    : STATUS_OBJECT_NAME_NOT_FOUND;
  LogEvent("regquery", Details(k->path, name, st));
  return st;
}

NTSTATUS NTAPI NtEnumerateValueKey(HANDLE KeyHandle, ULONG Index, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                   PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) {
  auto k = FindAs<KeyObject>(KeyHandle, ObjKind::Key);
  if (!k) return STATUS_INVALID_HANDLE;
  std::vector<ntsim::RegValue> values;
  for (auto& v : M()->RegValues(k->path))
    if (!HiddenInRescue(k->path, v.name)) values.push_back(std::move(v));
  // The list is fetched anew on each call, so setting or deleting values between calls can shift
  // the indexes.
  if (Index >= values.size()) return STATUS_NO_MORE_ENTRIES;
  return PutValueInfo(values[Index], KeyValueInformationClass, KeyValueInformation, Length, ResultLength);
}

NTSTATUS NTAPI NtSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG, ULONG Type, PVOID Data,
                             ULONG DataSize) {
  auto k = FindAs<KeyObject>(KeyHandle, ObjKind::Key);
  if (!k) return STATUS_INVALID_HANDLE;
  // No data with size 0 is allowed and stores an empty value.
  if (!Data && DataSize) return STATUS_INVALID_PARAMETER;
  ntsim::RegValue v;
  v.key = k->path;
  v.name = Utf8Of(ValueName);
  v.type = Type;
  // The bytes are copied as they are, with no check that they suit Type.
  if (DataSize) v.data.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + DataSize);
  std::string error;
  // Any refusal by the store becomes access denied; its error text is not logged.
  NTSTATUS st = M()->RegSet(v, error) ? STATUS_SUCCESS : STATUS_ACCESS_DENIED;
  LogEvent("regset", Details(k->path, v.name, st));
  return st;
}

NTSTATUS NTAPI NtDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName) {
  auto k = FindAs<KeyObject>(KeyHandle, ObjKind::Key);
  if (!k) return STATUS_INVALID_HANDLE;
  std::string name = Utf8Of(ValueName);
  // The rescue filter is not applied here, so a value that queries hide can still be deleted.
  NTSTATUS st = M()->RegDelete(k->path, name) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
  LogEvent("regdelete", Details(k->path, name, st));
  return st;
}

// A good handle gets not implemented and a bad one invalid handle, so callers can tell the two
// apart.
NTSTATUS NTAPI NtDeleteKey(HANDLE KeyHandle) {
  // The store offers no removal of keys; nothing of the system deletes one.
  return FindAs<KeyObject>(KeyHandle, ObjKind::Key) ? STATUS_NOT_IMPLEMENTED : STATUS_INVALID_HANDLE;
}

NTSTATUS NTAPI NtFlushKey(HANDLE KeyHandle) {
  // Every change is already saved.
  return FindAs<KeyObject>(KeyHandle, ObjKind::Key) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE;
}
