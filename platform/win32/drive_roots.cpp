// Drive roots as NT names, and opens for volume queries.
#include "platform/win32/internal.h"

namespace win32sim {

// Turns a drive root into NT names and opens NT names for queries. DriveRootOf yields two names
// that differ only in the trailing backslash, the raw volume and its root folder; a caller picks
// one, passes it to OpenForQuery and must close the handle it gets.
bool DriveRootOf(LPCWSTR root, std::u16string& volume, std::u16string& folder) {
  std::u16string r = root ? std::u16string(root) : std::u16string(u"C:\\");
  bool letter = r.size() >= 2 && ((r[0] >= u'A' && r[0] <= u'Z') || (r[0] >= u'a' && r[0] <= u'z')) && r[1] == u':';
  // "C:", "c:\" and "C:/" pass; "C", "C:\dir" and an empty string are refused, and both outputs
  // then keep their old contents.
  if (!letter || r.size() > 3 || (r.size() == 3 && r[2] != u'\\' && r[2] != u'/')) return false;
  char16_t upper = r[0] >= u'a' ? static_cast<char16_t>(r[0] - u'a' + u'A') : r[0];
  volume = std::u16string(u"\\??\\") + upper + u":";
  folder = volume + u"\\";
  return true;
}

bool OpenForQuery(const std::u16string& ntName, ULONG options, HANDLE& handle) {
  UNICODE_STRING us = Counted(ntName);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK iosb{};
  // Synchronous I/O needs SYNCHRONIZE in the access mask. Sharing read, write and delete lets the
  // query coexist with other users' handles.
  NTSTATUS st = NtOpenFile(&handle, SYNCHRONIZE | FILE_READ_ATTRIBUTES, &oa, &iosb,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           options | FILE_SYNCHRONOUS_IO_NONALERT);
  if (NT_SUCCESS(st)) return true;
  handle = INVALID_HANDLE_VALUE;
  SetLastError(ErrorOfStatus(st));
  return false;
}

}  // namespace win32sim
