// Names the engine forms: following volume files, NT paths and printable paths.
#include "native/archive/tqfs_names.h"

#include <cstring>

#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

const WCHAR kBackslash = u'\\';

// Extensions of the first and of the following volume files, by archive family.
struct VolumeFamily {
  const WCHAR* first;
  const WCHAR* following;
};
const VolumeFamily kImageFamily = {u".xbk", u".xbn"};
const VolumeFamily kFileFamily = {u".fbk", u".fbn"};

bool EqualUnits(const WCHAR* a, const WCHAR* b, ULONG units) {
  for (ULONG i = 0; i < units; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// The engine's one NT path buffer, kept for the whole run and grown as needed.
PWSTR g_ntPath = nullptr;
ULONG g_ntPathBytes = 0;

CHAR g_printablePath[TQFS_PRINTABLE_PATH_SIZE];

}  // namespace

TQFS_STATUS TQFSVolumeFileName(PUNICODE_STRING name, ULONG number) {
  if (name == nullptr || name->Buffer == nullptr) return TQFS_STATUS_NO_PARAMETER;
  const WCHAR* text = name->Buffer;
  const ULONG units = name->Length / sizeof(WCHAR);

  // The extension runs from the last '.' to the end; it must be one of the four, exactly.
  ULONG dot = units;
  for (ULONG i = units; i-- > 0;) {
    if (text[i] == u'.') {
      dot = i;
      break;
    }
  }
  const VolumeFamily* family = nullptr;
  if (dot != units && units - dot == 4) {
    const WCHAR* ext = text + dot;
    if (EqualUnits(ext, kImageFamily.first, 4) || EqualUnits(ext, kImageFamily.following, 4))
      family = &kImageFamily;
    else if (EqualUnits(ext, kFileFamily.first, 4) || EqualUnits(ext, kFileFamily.following, 4))
      family = &kFileFamily;
  }
  if (family == nullptr) return TQFS_STATUS_UNKNOWN_EXTENSION;

  // The base ends at the nearest '.' or '_' before the extension, looked for only in the last
  // path component, so that the following volume always lies beside the first one.
  ULONG baseUnits = dot;
  for (ULONG i = dot; i-- > 0;) {
    if (text[i] == kBackslash) break;
    if (text[i] == u'.' || text[i] == u'_') {
      baseUnits = i;
      break;
    }
  }

  WCHAR digits[16];
  ULONG digitCount = 0;
  if (number > 1) {
    WCHAR reversed[16];
    ULONG count = 0;
    for (ULONG value = number; value != 0 || count < 3; value /= 10)
      reversed[count++] = (WCHAR)(u'0' + value % 10);
    digits[digitCount++] = u'.';
    while (count > 0) digits[digitCount++] = reversed[--count];
  }
  const WCHAR* ext = number > 1 ? family->following : family->first;

  const ULONG newUnits = baseUnits + digitCount + 4;
  const ULONG length = newUnits * (ULONG)sizeof(WCHAR);
  // An owned string's buffer is its length plus room, rounded down to 32 bytes.
  const ULONG maximum = (length + 34) & ~31u;
  if (maximum > 0xFFFFu) return TQFS_STATUS_NO_MEMORY;
  PWSTR buffer = (PWSTR)EnvMemAlloc(TQFS_HEAP, 0, maximum);
  if (buffer == nullptr) return TQFS_STATUS_NO_MEMORY;
  memcpy(buffer, text, baseUnits * sizeof(WCHAR));
  memcpy(buffer + baseUnits, digits, digitCount * sizeof(WCHAR));
  memcpy(buffer + baseUnits + digitCount, ext, 4 * sizeof(WCHAR));
  buffer[newUnits] = 0;

  EnvStringFree(name);
  name->Buffer = buffer;
  name->Length = (USHORT)length;
  name->MaximumLength = (USHORT)maximum;
  return TQFS_STATUS_OK;
}

PCWSTR TQFSNtPath(PCUNICODE_STRING name) {
  if (name == nullptr || name->Buffer == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
    return nullptr;
  }
  if (name->Length >= sizeof(WCHAR) && name->Buffer[0] == kBackslash) return name->Buffer;

  static const WCHAR kPrefix[4] = {u'\\', u'?', u'?', u'\\'};
  const ULONG needed = (ULONG)name->Length + 10;
  if (needed > g_ntPathBytes) {
    PVOID grown = nullptr;
    if (g_ntPath == nullptr) {
      grown = EnvMemAlloc(TQFS_HEAP, 0, needed);
    } else if (EnvMemRealloc(TQFS_HEAP, g_ntPath, g_ntPathBytes, &grown, needed, 0) == 0) {
      grown = nullptr;
    }
    if (grown == nullptr) {
      TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
      return nullptr;
    }
    g_ntPath = (PWSTR)grown;
    g_ntPathBytes = needed;
  }
  memcpy(g_ntPath, kPrefix, sizeof(kPrefix));
  memcpy(g_ntPath + 4, name->Buffer, name->Length);
  g_ntPath[4 + name->Length / sizeof(WCHAR)] = 0;
  return g_ntPath;
}

const CHAR* TQFSPrintablePath(PCWSTR path) {
  g_printablePath[0] = 0;
  if (path == nullptr) return g_printablePath;
  // Only an actual "\??\" prefix is left out; any other path prints whole.
  if (path[0] == u'\\' && path[1] == u'?' && path[2] == u'?' && path[3] == u'\\') path += 4;

  // Character by character, so that the text can be cut to the buffer.
  ULONG at = 0;
  for (; path[0] != 0 && at + 1 < TQFS_PRINTABLE_PATH_SIZE; path++) {
    const WCHAR one[2] = {path[0], 0};
    CHAR converted[8] = {0};
    if (!NT_SUCCESS(EnvStringWideToAnsi(converted, one)) || converted[0] == 0) {
      g_printablePath[0] = 0;
      return g_printablePath;
    }
    g_printablePath[at++] = converted[0];
  }
  g_printablePath[at] = 0;
  return g_printablePath;
}
