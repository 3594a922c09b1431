// Registry keys and values over the native registry of the machine (UTF-16 calls).
#include <algorithm>
#include <cstring>

#include "platform/nt/ntrtl.h"
#include "platform/nt/ntstatus.h"
#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Turns registry calls on HKEY handles into native calls on NT key names. Opening and creating
// share OpenBelow, which spells a predefined root out as a full name and passes any other key as
// the root handle of a relative name. Reading and writing values go through KeyUse, which gives
// them a real handle for either kind of key. RegReadValue and RegPutResult split a query into
// fetching and delivering, so that the ANSI calls can convert the data in between.
bool RootName(HKEY key, std::u16string& out) {
  if (key == HKEY_LOCAL_MACHINE) out = u"\\REGISTRY\\MACHINE";
  else if (key == HKEY_USERS) out = u"\\REGISTRY\\USER";
  else return false;
  return true;
}

// Holds for 0x80000000 to 0x8000000F, more than RootName knows. A root without a name here thus
// ends in ERROR_INVALID_HANDLE and is not handed to the native side as if it were an open key.
bool IsPredefined(HKEY key) { return (reinterpret_cast<ULONG_PTR>(key) & 0xFFFFFFF0u) == 0x80000000u; }

LSTATUS OpenBelow(HKEY key, LPCWSTR subKey, bool create, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // CurrentSession leaves its reason in the last error; registry calls report errors as their
  // result, so it is fetched from there.
  if (!CurrentSession()) return static_cast<LSTATUS>(GetLastError());
  std::u16string name;
  HANDLE root = nullptr;
  if (IsPredefined(key)) {
    if (!RootName(key, name)) return ERROR_INVALID_HANDLE;
    // A null or empty subkey means the root itself, and then no backslash is added. "SOFTWARE\A"
    // below HKEY_LOCAL_MACHINE becomes "\REGISTRY\MACHINE\SOFTWARE\A".
    if (subKey && *subKey) name += std::u16string(u"\\") + subKey;
  } else {
    root = key;
    if (subKey) name = subKey;
  }
  // us points into name, so name must stay alive and unchanged until the native call is done.
  UNICODE_STRING us = Counted(name);
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, root, nullptr);
  HANDLE h = nullptr;
  ULONG made = 0;
  NTSTATUS st = create ? NtCreateKey(&h, KEY_ALL_ACCESS, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, &made)
                       : NtOpenKey(&h, KEY_ALL_ACCESS, &oa);
  if (!NT_SUCCESS(st)) return static_cast<LSTATUS>(ErrorOfStatus(st));
  if (disposition) *disposition = made;
  *result = static_cast<HKEY>(h);
  return ERROR_SUCCESS;
}

// Predefined keys are opened for the one call that uses them.
struct KeyUse {
  // A key the caller opened is borrowed: status stays ERROR_SUCCESS and the destructor leaves it
  // open. Check status before using handle.
  explicit KeyUse(HKEY key) {
    if (!IsPredefined(key)) {
      handle = key;
      return;
    }
    status = OpenBelow(key, nullptr, false, &handle, nullptr);
    owned = status == ERROR_SUCCESS;
  }
  ~KeyUse() {
    if (owned) NtClose(handle);
  }
  HKEY handle = nullptr;
  LSTATUS status = ERROR_SUCCESS;
  bool owned = false;
};

}  // namespace

// The result borrows the text's buffer, so the string must outlive it; a temporary must not be
// passed. Length is in bytes and has 16 bits: at most 32767 characters are counted, which makes
// 65534 bytes.
UNICODE_STRING Counted(const std::u16string& text) {
  UNICODE_STRING us;
  us.Buffer = const_cast<char16_t*>(text.data());
  us.Length = static_cast<USHORT>(std::min<size_t>(text.size(), 0x7FFF) * 2);
  us.MaximumLength = us.Length;
  return us;
}

LSTATUS RegReadValue(HKEY key, LPCWSTR name, DWORD& type, std::vector<uint8_t>& data) {
  if (!CurrentSession()) return static_cast<LSTATUS>(GetLastError());
  KeyUse use(key);
  if (use.status != ERROR_SUCCESS) return use.status;
  std::u16string valueName = name ? name : u"";
  UNICODE_STRING us = Counted(valueName);
  const ULONG head = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  std::vector<uint8_t> info(head);
  ULONG need = 0;
  // The first query offers room for the fixed head alone. A value with data answers
  // STATUS_BUFFER_OVERFLOW and the full size in need, and the second query fetches it whole.
  NTSTATUS st = NtQueryValueKey(use.handle, &us, KeyValuePartialInformation, info.data(), head, &need);
  if (st == STATUS_BUFFER_OVERFLOW) {
    info.resize(need);
    st = NtQueryValueKey(use.handle, &us, KeyValuePartialInformation, info.data(), need, &need);
  }
  if (!NT_SUCCESS(st)) return static_cast<LSTATUS>(ErrorOfStatus(st));
  KEY_VALUE_PARTIAL_INFORMATION r;
  // Just the head is copied, since info can be shorter than the whole structure when the value is
  // empty.
  std::memcpy(&r, info.data(), head);
  type = r.Type;
  data.assign(info.begin() + head, info.begin() + head + r.DataLength);
  return ERROR_SUCCESS;
}

// Delivers a value under the query call's size rules. The caller must have made sure that lpcbData
// is not null when lpData is given.
LSTATUS RegPutResult(const std::vector<uint8_t>& data, DWORD type, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData) {
  if (lpType) *lpType = type;
  DWORD size = static_cast<DWORD>(data.size());
  if (!lpData) {
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
  }
  DWORD room = *lpcbData;
  *lpcbData = size;
  // The size is stored before this test, so a 7-byte value with room for 4 reports 7 and leaves
  // the buffer untouched.
  if (room < size) return ERROR_MORE_DATA;
  if (size) std::memcpy(lpData, data.data(), size);
  return ERROR_SUCCESS;
}

}  // namespace win32sim

using namespace win32sim;

// The access rights asked for are not looked at: OpenBelow opens with KEY_ALL_ACCESS.
WIN32_API LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  return OpenBelow(hKey, lpSubKey, false, phkResult, nullptr);
}

WIN32_API LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM,
                                         const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return OpenBelow(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

WIN32_API LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  std::vector<uint8_t> data;
  LSTATUS rc = RegReadValue(hKey, lpValueName, type, data);
  return rc == ERROR_SUCCESS ? RegPutResult(data, type, lpType, lpData, lpcbData) : rc;
}

WIN32_API LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                                        DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  if (!CurrentSession()) return static_cast<LSTATUS>(GetLastError());
  KeyUse use(hKey);
  if (use.status != ERROR_SUCCESS) return use.status;
  std::u16string name = lpValueName ? lpValueName : u"";
  UNICODE_STRING us = Counted(name);
  NTSTATUS st = NtSetValueKey(use.handle, &us, 0, dwType, const_cast<BYTE*>(lpData), cbData);
  return static_cast<LSTATUS>(ErrorOfStatus(st));
}

WIN32_API LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  // A predefined key has no handle behind it to close; KeyUse closes the one it opens for each
  // call.
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  if (!CurrentSession()) return static_cast<LSTATUS>(GetLastError());
  return static_cast<LSTATUS>(ErrorOfStatus(NtClose(hKey)));
}
