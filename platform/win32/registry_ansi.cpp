// The ANSI registry calls: names and string data converted with the ANSI code page.
#include "platform/win32/internal.h"

namespace win32sim {
namespace {

// Wraps the wide registry calls for callers with ANSI text. Names are converted on the way in;
// data is converted just for the three string types and passes through as raw bytes for the
// others. Opening, creating and setting end in the matching wide call, while a query uses
// RegReadValue and RegPutResult directly, because the data must be converted before its size is
// reported.
bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace
}  // namespace win32sim

using namespace win32sim;

WIN32_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                       PHKEY phkResult) {
  std::u16string sub;
  bool has = false;
  if (!AnsiArg(lpSubKey, sub, has)) return ERROR_INVALID_PARAMETER;
  // The flag keeps a null name apart from an empty one, so the wide call gets null where the
  // caller gave null.
  return RegOpenKeyExW(hKey, has ? sub.c_str() : nullptr, ulOptions, samDesired, phkResult);
}

WIN32_API LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD dwOptions,
                                         REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                                         PHKEY phkResult, LPDWORD lpdwDisposition) {
  std::u16string sub;
  bool has = false;
  if (!AnsiArg(lpSubKey, sub, has)) return ERROR_INVALID_PARAMETER;
  return RegCreateKeyExW(hKey, has ? sub.c_str() : nullptr, Reserved, nullptr, dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}

WIN32_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                          LPBYTE lpData, LPDWORD lpcbData) {
  // The wide query call is not used here, so its check is repeated: RegPutResult reads *lpcbData
  // whenever lpData is given.
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  bool has = false;
  if (!AnsiArg(lpValueName, name, has)) return ERROR_INVALID_PARAMETER;
  DWORD type = 0;
  std::vector<uint8_t> data;
  // The type is known only after the read, so the whole value is fetched even when the caller asks
  // for the size alone.
  LSTATUS rc = RegReadValue(hKey, has ? name.c_str() : nullptr, type, data);
  if (rc != ERROR_SUCCESS) return rc;
  if (IsString(type)) {
    std::u16string wide;
    // Joins byte pairs, low byte first; an odd last byte is dropped. Terminators are converted
    // like other characters: "AB" stored as 41 00 42 00 00 00 becomes the three bytes 41 42 00,
    // and 3 is the size reported.
    for (size_t i = 0; i + 1 < data.size(); i += 2) wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    std::string narrow;
    if (!ToNarrow(CP_ACP, wide.data(), wide.size(), narrow)) return ERROR_INVALID_DATA;
    data.assign(narrow.begin(), narrow.end());
  }
  return RegPutResult(data, type, lpType, lpData, lpcbData);
}

WIN32_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                        const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  bool has = false;
  if (!AnsiArg(lpValueName, name, has)) return ERROR_INVALID_PARAMETER;
  if (!IsString(dwType))
    return RegSetValueExW(hKey, has ? name.c_str() : nullptr, Reserved, dwType, lpData, cbData);
  std::u16string wide;
  // Converts by cbData and not up to the first zero, so the zeros between the strings of a
  // REG_MULTI_SZ are kept, and a terminator is stored if the caller counted it.
  if (!ToWide(CP_ACP, reinterpret_cast<const char*>(lpData), cbData, wide)) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> bytes;
  for (char16_t c : wide) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  // The size passed on is that of the UTF-16 bytes: "AB" with its terminator comes in as 3 bytes
  // and is stored as 6.
  return RegSetValueExW(hKey, has ? name.c_str() : nullptr, Reserved, dwType, bytes.data(),
                        static_cast<DWORD>(bytes.size()));
}
