// Code pages: 1252 and 437 from the native library's tables, every other page (932 and the other
// two-byte pages, UTF-8) through the host's iconv under its "CP<n>" name.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/nt/crt.h"
#include "platform/win32/internal.h"

namespace win32sim {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

std::string IconvName(UINT page) { return page == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(page); }

// Owns one iconv descriptor and closes it at the end of its life. Copying is off because two
// owners would close the same descriptor twice. ok() must be true before Step is called.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts as much as is valid; returns the bytes written and moves `in` past what it read.
  size_t Step(const char*& in, size_t& left, char* out, size_t room, int& error) {
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t dstLeft = room;
    // errno counts only after a failed call, so success is reported as 0. iconv lowers `left`
    // itself through the reference.
    error = iconv(cd_, &src, &left, &dst, &dstLeft) == static_cast<size_t>(-1) ? errno : 0;
    in = src;
    // Includes what was written before an error, so the valid start of a bad text is kept.
    return room - dstLeft;
  }

 private:
  iconv_t cd_;
};

// The bytes come low first: 0xAC, 0x20 make 0x20AC. Without the casts to uint8_t a signed char
// would spread its sign into the high byte. An odd last byte is dropped.
void AppendUtf16(std::u16string& out, const char* bytes, size_t n) {
  for (size_t i = 0; i + 1 < n; i += 2)
    out += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
}

UINT Resolve(UINT page) {
  if (page == CP_ACP) return GetACP();
  if (page == CP_OEMCP) return GetOEMCP();
  return page;
}

// Other pages are probed by opening a converter and closing it at once, so the answer depends on
// the host's iconv.
bool KnownCodePage(UINT page) {
  page = Resolve(page);
  return page == 1252 || page == 437 || Converter("UTF-16LE", IconvName(page)).ok();
}

}  // namespace

bool ToWide(UINT page, const char* text, size_t bytes, std::u16string& out, bool strict) {
  out.clear();
  page = Resolve(page);
  // These two pages give one unit for each byte and never fail, so strict has no effect on them.
  if (page == 1252 || page == 437) {
    for (size_t i = 0; i < bytes; ++i) {
      UCHAR c = static_cast<UCHAR>(text[i]);
      out += page == 1252 ? PlatAnsiToWide(c) : PlatOemToWide(c);
    }
    return true;
  }
  // The "LE" name fixes the byte order AppendUtf16 expects and keeps iconv from writing a byte
  // order mark.
  Converter conv("UTF-16LE", IconvName(page));
  if (!conv.ok()) return false;
  const char* in = text;
  size_t left = bytes;
  char buf[1024];
  while (left > 0) {
    int error = 0;
    AppendUtf16(out, buf, conv.Step(in, left, buf, sizeof buf, error));
    // E2BIG only means that buf is full; the next round goes on where Step stopped.
    if (error == E2BIG || error == 0) continue;
    // An invalid or cut sequence: one byte is replaced and skipped.
    if (strict) return false;
    out += kReplacement;
    ++in;
    --left;
  }
  return true;
}

bool ToNarrow(UINT page, const char16_t* text, size_t units, std::string& out, bool* usedDefault,
              char defaultChar) {
  out.clear();
  if (usedDefault) *usedDefault = false;
  auto useDefault = [&] {
    out += defaultChar;
    if (usedDefault) *usedDefault = true;
  };
  page = Resolve(page);
  if (page == 1252 || page == 437) {
    for (size_t i = 0; i < units; ++i) {
      char16_t c = text[i];
      UCHAR b = page == 1252 ? PlatWideToAnsi(c) : PlatWideToOem(c);
      // A '?' for a character that is not '?' is taken as a missing mapping and replaced by
      // defaultChar.
      if (b == '?' && c != u'?') useDefault();
      else out += static_cast<char>(b);
    }
    return true;
  }
  Converter conv(IconvName(page), "UTF-16LE");
  if (!conv.ok()) return false;
  // A high surrogate followed by a low one is taken as a pair, n = 2. A lone surrogate goes alone,
  // is refused by iconv and costs one default character.
  for (size_t i = 0; i < units;) {
    // One code point at a time, so that one that the page lacks costs only itself.
    size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000) ? 2 : 1;
    // Low byte first, as "UTF-16LE" asks: the pair D83D DE00 becomes 3D D8 00 DE.
    char unit[4];
    for (size_t k = 0; k < n; ++k) {
      unit[2 * k] = static_cast<char>(text[i + k] & 0xFF);
      unit[2 * k + 1] = static_cast<char>(text[i + k] >> 8);
    }
    const char* in = unit;
    size_t left = 2 * n;
    char buf[16];
    int error = 0;
    size_t made = conv.Step(in, left, buf, sizeof buf, error);
    if (error != 0 || left != 0) useDefault();
    else out.append(buf, made);
    i += n;
  }
  return true;
}

// A null text is no failure: has becomes false, out stays empty and the result is true. False
// means that the conversion failed.
bool AnsiArg(LPCSTR text, std::u16string& out, bool& has) {
  has = text != nullptr;
  out.clear();
  return !has || ToWide(CP_ACP, text, std::strlen(text), out);
}

}  // namespace win32sim

using namespace win32sim;

WIN32_API UINT WINAPI GetACP(void) {
  // Asking for the page never changes the last error.
  DWORD saved = GetLastError();
  Session* s = CurrentSession();
  SetLastError(saved);
  return s ? s->ansiCodePage : 1252;
}

WIN32_API UINT WINAPI GetOEMCP(void) { return 437; }

WIN32_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                         LPWSTR lpWideCharStr, int cchWideChar) {
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Checked before the conversion, so that a failure of ToWide below can be reported as
  // untranslatable text.
  if (!KnownCodePage(CodePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // With -1 the closing NUL is converted and counted too: "abc" gives 4. An explicit length adds
  // none.
  size_t bytes = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  std::u16string wide;
  if (!ToWide(CodePage, lpMultiByteStr, bytes, wide, (dwFlags & MB_ERR_INVALID_CHARS) != 0)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // The size query comes after the conversion, so bad text fails it as well under
  // MB_ERR_INVALID_CHARS.
  if (cchWideChar == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<int>(wide.size());
}

WIN32_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                         LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                         LPBOOL lpUsedDefaultChar) {
  // The page is resolved before the UTF-8 test, so the default-character arguments are also
  // refused when CP_ACP stands for UTF-8.
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      !KnownCodePage(CodePage) || (Resolve(CodePage) == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t units = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[units] != 0) ++units;
    ++units;
  } else {
    units = static_cast<size_t>(cchWideChar);
  }
  std::string narrow;
  bool used = false;
  if (!ToNarrow(CodePage, lpWideCharStr, units, narrow, &used, lpDefaultChar ? *lpDefaultChar : '?')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before the size checks, so a size query or a too small buffer still reports it.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  if (cbMultiByte == 0) return static_cast<int>(narrow.size());
  // A buffer that is too small is left untouched; no partial text is written.
  if (narrow.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, narrow.data(), narrow.size());
  return static_cast<int>(narrow.size());
}
