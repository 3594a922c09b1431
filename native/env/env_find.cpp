// Directory search with the platform's DOS wildcard forms, and directory creation.
#include "native/env/env_find.h"

#include <cstring>

#include "native/env/env_mem.h"
#include "native/env/env_path.h"
#include "native/env/env_string.h"
#include "platform/nt/crt.h"

namespace {

constexpr ULONG kEntryNameOffset = offsetof(FILE_BOTH_DIR_INFORMATION, FileName);
// One element is kept back for the terminator: 264 - 1 = 263 characters.
constexpr ULONG kMaxNameChars = sizeof(((EnvFindData*)nullptr)->FileName) / sizeof(WCHAR) - 1;
constexpr ULONG kMaxShortChars = 12;

// Copies one platform entry into the caller's record; names are cut to what
// both the reply buffer and the record hold.
void EnvFindCopyEntry(const UCHAR* entry, const UCHAR* bufferEnd, EnvFindData* data) {
  // The entry's fixed part must already lie inside the buffer. EnvFindNext checks this before it
  // follows a link; the other callers pass the start of the buffer.
  const FILE_BOTH_DIR_INFORMATION* info = (const FILE_BOTH_DIR_INFORMATION*)entry;
  data->CreationTime = info->CreationTime;
  data->LastAccessTime = info->LastAccessTime;
  data->LastWriteTime = info->LastWriteTime;
  data->ChangeTime = info->ChangeTime;
  data->EndOfFile = info->EndOfFile;
  data->AllocationSize = info->AllocationSize;
  data->FileAttributes = info->FileAttributes;
  data->EaSize = info->EaSize;
  data->Reserved = 0;

  // The platform field is a signed char, so the cast keeps the byte count within 0 to 255 before
  // it is halved and cut to 12.
  ULONG shortChars = (UCHAR)info->ShortNameLength / sizeof(WCHAR);
  if (shortChars > kMaxShortChars) shortChars = kMaxShortChars;
  std::memcpy(data->ShortName, info->ShortName, shortChars * sizeof(WCHAR));
  data->ShortName[shortChars] = 0;
  data->ShortNameLength = (UCHAR)(shortChars * sizeof(WCHAR));

  // Characters that fit between the name's start and the buffer end. For an entry at the start of
  // the buffer this is (616 - 94) / 2 = 261, tighter than the record's 263.
  const size_t room = (size_t)(bufferEnd - (entry + kEntryNameOffset)) / sizeof(WCHAR);
  size_t nameChars = info->FileNameLength / sizeof(WCHAR);
  if (nameChars > room) nameChars = room;
  if (nameChars > kMaxNameChars) nameChars = kMaxNameChars;
  std::memcpy(data->FileName, entry + kEntryNameOffset, nameChars * sizeof(WCHAR));
  data->FileName[nameChars] = 0;
  // Stored after both cuts, so the length always matches the characters in FileName, not the
  // length the platform reported.
  data->FileNameLength = (ULONG)(nameChars * sizeof(WCHAR));
}

const UCHAR* BufferEnd(const EnvFindHandle* handle) { return (const UCHAR*)handle->Buffer + ENV_FIND_BUFFER_SIZE; }

}  // namespace

// Works in place and never lengthens the string. "*.txt" becomes "<.txt", "foo.*" becomes foo"*
// and "a?.?" becomes a>">. In these forms < is the DOS star, > the DOS question mark and " the DOS
// dot.
VOID EnvFindRewritePattern(PWSTR pattern) {
  // Handled apart so that it matches names without a dot too; the loop below would turn it into
  // <"* instead of a plain star.
  if (wcscmp(pattern, u"*.*") == 0) {
    pattern[1] = 0;
    return;
  }
  for (size_t i = 0; pattern[i]; ++i) {
    WCHAR& c = pattern[i];
    // Done before the neighbour tests, so the last test in the loop sees a question mark as '>'.
    if (c == u'?') c = u'>';
    // The first character has no predecessor within the pattern. In EnvFindFirstW the character
    // before it can be the directory's backslash, which must stay as it is.
    if (i == 0) continue;
    WCHAR& previous = pattern[i - 1];
    if (c == u'.' && previous == u'*') previous = u'<';
    if ((c == u'>' || c == u'*') && previous == u'.') previous = u'"';
  }
}

// Splits the path at its last backslash, opens the directory and fetches one entry with the
// rewritten pattern. The search record is allocated last, so each earlier failure releases only
// what exists by then and leaves *handle at ENV_FIND_INVALID.
NTSTATUS EnvFindFirstW(PCWSTR path, EnvFindHandle** handle, EnvFindData* data, ULONG) {
  *handle = ENV_FIND_INVALID;
  UNICODE_STRING copy;
  NTSTATUS status = EnvStringInitW(&copy, path, TRUE);
  if (!NT_SUCCESS(status)) return status == STATUS_BUFFER_TOO_SMALL ? status : STATUS_INSUFFICIENT_RESOURCES;

  // The directory keeps its final backslash; the layer has no current directory.
  PWSTR backslash = wcsrchr(copy.Buffer, u'\\');
  PWSTR pattern = backslash ? backslash + 1 : copy.Buffer;
  UNICODE_STRING directory;
  directory.Buffer = copy.Buffer;
  directory.Length = (USHORT)((pattern - copy.Buffer) * sizeof(WCHAR));
  directory.MaximumLength = directory.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &directory, OBJ_CASE_INSENSITIVE, nullptr, nullptr);

  HANDLE dir = nullptr;
  IO_STATUS_BLOCK iosb{};
  // Synchronous I/O needs the SYNCHRONIZE right. It makes the directory queries finish before they
  // return, so their status block can be a local variable.
  status = NtOpenFile(&dir, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &iosb, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
  if (!NT_SUCCESS(status)) {
    EnvStringFree(&copy);
    return status;
  }
  PVOID buffer = EnvMemAlloc(ENV_HEAP_DEFAULT, 0, ENV_FIND_BUFFER_SIZE);
  if (!buffer) {
    NtClose(dir);
    EnvStringFree(&copy);
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  EnvFindRewritePattern(pattern);
  UNICODE_STRING mask;
  RtlInitUnicodeString(&mask, pattern);
  // Asks for a single entry. The platform keeps the mask of the first query for this directory
  // handle, which is why EnvFindNext passes none. An empty pattern is passed as null and matches
  // everything.
  status = NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &iosb, buffer, ENV_FIND_BUFFER_SIZE,
                                FileBothDirectoryInformation, TRUE, mask.Length ? &mask : nullptr, FALSE);
  // Not earlier, because mask points into this copy.
  EnvStringFree(&copy);
  if (!NT_SUCCESS(status)) {
    EnvMemFree(ENV_HEAP_DEFAULT, buffer);
    NtClose(dir);
    return status;
  }
  EnvFindCopyEntry((const UCHAR*)buffer, (const UCHAR*)buffer + ENV_FIND_BUFFER_SIZE, data);

  EnvFindHandle* search = (EnvFindHandle*)EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, sizeof(EnvFindHandle));
  if (!search) {
    EnvMemFree(ENV_HEAP_DEFAULT, buffer);
    NtClose(dir);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // From here the record owns the directory handle and the buffer; EnvFindClose releases both.
  search->Directory = dir;
  search->Buffer = buffer;
  search->Current = buffer;
  search->End = FALSE;
  *handle = search;
  return STATUS_SUCCESS;
}

// Serves entries already in the buffer first and queries the directory again only when the chain
// ends. After EnvFindFirstW the buffer holds one entry, so the first call goes to the directory.
NTSTATUS EnvFindNext(EnvFindHandle* handle, EnvFindData* data, ULONG) {
  if (handle->End) return STATUS_NO_MORE_FILES;
  UCHAR* current = (UCHAR*)handle->Current;
  const ULONG next = ((FILE_BOTH_DIR_INFORMATION*)current)->NextEntryOffset;
  // A link is followed only when the linked entry's fixed part lies in the buffer.
  if (next != 0 && next <= (ULONG)(BufferEnd(handle) - current) &&
      (ULONG)(BufferEnd(handle) - current) - next >= kEntryNameOffset) {
    handle->Current = current + next;
    EnvFindCopyEntry((const UCHAR*)handle->Current, BufferEnd(handle), data);
    return STATUS_SUCCESS;
  }

  handle->Current = handle->Buffer;
  IO_STATUS_BLOCK iosb{};
  NTSTATUS status = NtQueryDirectoryFile(handle->Directory, nullptr, nullptr, nullptr, &iosb, handle->Buffer,
                                         ENV_FIND_BUFFER_SIZE, FileBothDirectoryInformation, FALSE, nullptr, FALSE);
  if (status == STATUS_BUFFER_OVERFLOW) {
    // The last entry of the reply is incomplete: drop it from the chain.
    UCHAR* entry = (UCHAR*)handle->Buffer;
    // Trails one entry behind, so that the link to the last entry can be cleared. With a single
    // entry it stays null, and that entry is delivered with its name cut to the buffer.
    UCHAR* previous = nullptr;
    for (;;) {
      const ULONG link = ((FILE_BOTH_DIR_INFORMATION*)entry)->NextEntryOffset;
      if (link == 0 || link > (ULONG)(BufferEnd(handle) - entry) ||
          (ULONG)(BufferEnd(handle) - entry) - link < kEntryNameOffset) {
        break;
      }
      previous = entry;
      entry += link;
    }
    if (previous) ((FILE_BOTH_DIR_INFORMATION*)previous)->NextEntryOffset = 0;
    status = STATUS_SUCCESS;
  }
  if (!NT_SUCCESS(status)) {
    // Set on any failure, not just exhaustion: this call returns the real status, later calls
    // STATUS_NO_MORE_FILES.
    handle->End = TRUE;
    return status;
  }
  EnvFindCopyEntry((const UCHAR*)handle->Buffer, BufferEnd(handle), data);
  return STATUS_SUCCESS;
}

VOID EnvFindClose(EnvFindHandle* handle) {
  if (!handle || handle == ENV_FIND_INVALID) return;
  EnvMemFree(ENV_HEAP_DEFAULT, handle->Buffer);
  NtClose(handle->Directory);
  // Freed last, since the two lines above still read its fields.
  EnvMemFree(ENV_HEAP_DEFAULT, handle);
}

// Creates one level only. FILE_CREATE makes the call fail when the name already exists, and the
// handle is closed at once because only the directory is wanted.
NTSTATUS EnvDirCreateW(PCWSTR path) {
  EnvObjectName object(path);
  IO_STATUS_BLOCK iosb{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      NtCreateFile(&handle, FILE_LIST_DIRECTORY | SYNCHRONIZE, &object.attributes, &iosb, nullptr,
                   FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                   FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_COMPLETE_IF_OPLOCKED, nullptr, 0);
  if (NT_SUCCESS(status)) NtClose(handle);
  return status;
}
