// The ANSI code page and the conversions.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::Win32Machine;

// Converts text between code pages and UTF-16 in both directions and checks results, sizes and
// error codes. The two helpers call the conversion twice, first without a buffer to learn the size
// and then for real, and return "<fail>" when no size comes back. A machine object, while it
// exists, decides which page CP_ACP means.
std::u16string ToWide(UINT page, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return u"<fail>";
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

// The usedDefault pointer goes to both calls, so the caller reads what the converting call left
// there.
std::string ToNarrow(UINT page, const std::u16string& text, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, usedDefault);
  if (n <= 0) return "<fail>";
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, usedDefault),
            n);
  return out;
}

TEST(Win32CodePage, PagesBothWays) {
  struct Case {
    UINT page;
    std::string bytes;
    std::u16string text;
  };
  // In page 932 three two-byte pairs and an "A" make four characters out of seven bytes. The
  // literal is split before "A" because that is a hex digit and would otherwise join the \x4E
  // escape.
  const Case cases[] = {
      {1252, "Ab\x80\xE9", u"Ab\u20AC\u00E9"},
      {437, "\x82\xDB", u"\u00E9\u2588"},
      {932, "\x83\x6F\x83\x62\x83\x4E" "A", u"\u30D0\u30C3\u30AFA"},  // katakana ba, small tsu, ku
      {932, "\xB1", u"\uFF71"},                                      // a half-width katakana: one byte
      {CP_UTF8, "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(ToWide(c.page, c.bytes), c.text);
    EXPECT_EQ(ToNarrow(c.page, c.text), c.bytes);
  }
}

TEST(Win32CodePage, TheMachineChoosesTheAnsiPage) {
  {
    // The block ends this machine before the next one is set up.
    Win32Machine m;
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(ToWide(CP_ACP, "\xE9"), u"\u00E9");
  }
  Win32Machine m;
  m.SetCodePage(932);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(ToWide(CP_ACP, "\x83\x6F"), u"\u30D0");
  // The OEM page does not follow the ANSI page.
  EXPECT_EQ(GetOEMCP(), 437u);
}

TEST(Win32CodePage, SizesFlagsAndFailures) {
  char16_t out[4];
  // -1: the NUL is converted and counted.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
  // Three places cannot hold the four units, NUL included, that the sizing call asked for.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, out, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A length of 0 is an error, not an empty result.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, out, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, out, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A lead byte without its trail byte.
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x83", 2, out, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Without the strict flag the lone lead byte becomes U+FFFD and the call succeeds.
  EXPECT_EQ(ToWide(932, "a\x83"), u"a\uFFFD");

  BOOL used = FALSE;
  // Omega is not in page 1252 and becomes the default "?", which sets the flag; the real "?" after
  // it does not, as the next call shows.
  EXPECT_EQ(ToNarrow(1252, u"a\u03A9?", &used), "a??");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToNarrow(1252, u"a?", &used), "a?");
  EXPECT_FALSE(used);
  // The character is a surrogate pair in UTF-16, yet it gives one "?" and not two.
  EXPECT_EQ(ToNarrow(932, u"\U0001F600", &used), "?");
  EXPECT_TRUE(used);
}

}  // namespace
