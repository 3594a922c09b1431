// Checks on the object names and kinds read from an archive's object table.
#include "native/archive/tqfs_restore_names.h"

#include "native/archive/tqfs_mfs.h"
#include "native/archive/tqfs_status.h"

namespace {

bool IsLetter(WCHAR c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsUpper(WCHAR c) { return c >= u'A' && c <= u'Z'; }

// The leading "X:" of a name, the whole name or followed by a backslash.
bool HasDrive(const WCHAR* t, ULONG units) {
  // The units test comes first so that t[2] is read only when a third character exists. "C:" and
  // "C:\x" pass; "C:x" does not.
  return units >= 2 && IsLetter(t[0]) && t[1] == u':' && (units == 2 || t[2] == u'\\');
}

bool IsVolumeRoot(const WCHAR* t, ULONG units) { return units == 3 && HasDrive(t, units) && t[2] == u'\\'; }

// Wants the upper-case prefix followed by digits alone, at least one: PHYSICALDRIVE0 passes, while
// the bare prefix and PhysicalDrive0 do not.
bool IsWholeDrive(const WCHAR* t, ULONG units) {
  static const char kPrefix[] = "PHYSICALDRIVE";
  const ULONG prefix = sizeof(kPrefix) - 1;
  if (units <= prefix) return false;
  for (ULONG i = 0; i < prefix; i++)
    if (t[i] != (WCHAR)kPrefix[i]) return false;
  for (ULONG i = prefix; i < units; i++)
    if (t[i] < u'0' || t[i] > u'9') return false;
  return true;
}

}  // namespace

TQFS_STATUS TQFSCheckStoredName(ULONG index, PCUNICODE_STRING fullName) {
  if (fullName == nullptr || fullName->Buffer == nullptr || (fullName->Length & 1u) != 0)
    return TQFS_STATUS_MFS_CORRUPT;
  const WCHAR* t = fullName->Buffer;
  const ULONG units = fullName->Length / 2;
  if (index == 0) return units == 1 && t[0] == u'\\' ? TQFS_STATUS_OK : TQFS_STATUS_MFS_CORRUPT;
  if (units == 0 || t[0] == u'\\') return TQFS_STATUS_MFS_CORRUPT;
  const bool drive = HasDrive(t, units);
  for (ULONG i = 0; i < units; i++) {
    const WCHAR c = t[i];
    if (c < 0x20 || c == 0x7F || c == u'/') return TQFS_STATUS_MFS_CORRUPT;
    // HasDrive is false for "C:x", so its colon is refused here although it stands at index 1.
    if (c == u':' && !(drive && i == 1)) return TQFS_STATUS_MFS_CORRUPT;
  }
  // Components between backslashes; the one trailing backslash of a volume root is its own.
  const ULONG end = IsVolumeRoot(t, units) ? units - 1 : units;
  ULONG start = 0;
  // Runs through i == end, which closes the last component as a backslash would. For "C:\", end is
  // 2 and the single component "C:" has length 2; for "A\", end is also 2 and the empty component
  // behind the backslash is refused.
  for (ULONG i = 0; i <= end; i++) {
    if (i < end && t[i] != u'\\') continue;
    const ULONG length = i - start;
    if (length == 0) return TQFS_STATUS_MFS_CORRUPT;
    if (t[start] == u'.' && (length == 1 || (length == 2 && t[start + 1] == u'.'))) return TQFS_STATUS_MFS_CORRUPT;
    start = i + 1;
  }
  return TQFS_STATUS_OK;
}

// Needs a name that TQFSCheckStoredName accepted, since the pointer and buffer are used unchecked.
// Drive letters count only in upper case: "c:" takes the last branch and can only be a file or
// directory.
TQFS_STATUS TQFSCheckObjectKind(PCUNICODE_STRING fullName, ULONG kind) {
  const WCHAR* t = fullName->Buffer;
  const ULONG units = fullName->Length / 2;
  ULONG expected;
  if (units == 1 && t[0] == u'\\')
    expected = TQFS_OBJECT_ROOT;
  else if (IsVolumeRoot(t, units) && IsUpper(t[0]))
    expected = TQFS_OBJECT_VOLUME_ROOT;
  else if (units == 2 && HasDrive(t, units) && IsUpper(t[0]))
    expected = TQFS_OBJECT_PARTITION;
  else if (IsWholeDrive(t, units))
    expected = TQFS_OBJECT_PHYSICAL_DRIVE;
  else
    return kind == TQFS_OBJECT_FILE || kind == TQFS_OBJECT_DIRECTORY ? TQFS_STATUS_OK : TQFS_STATUS_BAD_FILE_TYPE;
  return kind == expected ? TQFS_STATUS_OK : TQFS_STATUS_BAD_FILE_TYPE;
}
