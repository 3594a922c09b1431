// 8-bit and UTF-16 string routines of the native library.
#include <string>

#include <gtest/gtest.h>

#include "platform/nt/crt.h"

namespace {

// Calls the narrow and UTF-16 string routines on short literals and checks results, returned
// pointers and buffer contents. The case-insensitive table reduces a comparison result to its sign
// before checking it, since the C contract fixes the sign and not the size. The tests share no
// state, but inside a test the calls on one buffer build on each other and must keep their order.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CrtString, CaseInsensitiveComparisonsFoldToLowerAscii) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"abc", "ABC", 0},     {"BootExecute", "bootexecute", 0},
      {"abc", "abd", -1},    {"b", "A", 1},
      {"ab", "abc", -1},     {"", "", 0},
      {"_", "A", -1},  // folded to lower case, '_' (0x5F) sorts before 'a' (0x61)
      {"\xC9", "\xE9", -1},  // non-ASCII letters are not folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    std::u16string wa, wb;
    // The cast to UCHAR keeps 0xC9 at 201; where char is signed it would otherwise reach the
    // conversion as a negative number.
    for (const char* p = c.a; *p; ++p) wa += PlatAnsiToWide(static_cast<UCHAR>(*p));
    for (const char* p = c.b; *p; ++p) wb += PlatAnsiToWide(static_cast<UCHAR>(*p));
    EXPECT_EQ(Sign(_wcsicmp(wa.c_str(), wb.c_str())), c.sign) << c.a << " / " << c.b;
  }
  // Eight characters cover just "sorquent"; the ninth compares '.' with 'X'.
  EXPECT_EQ(_strnicmp("SORQUENT.exe", "sorquentX", 8), 0);
  EXPECT_NE(_strnicmp("SORQUENT.exe", "sorquentX", 9), 0);
  EXPECT_EQ(_wcsnicmp(u"SORQUENT --qb", u"sorquent", 8), 0);
  // "sorq" ends inside the limit of 8, so its terminator is compared with 'u' and the strings
  // differ.
  EXPECT_NE(_wcsnicmp(u"sorq", u"sorquent", 8), 0);
}

TEST(CrtString, UpperAndLowerCaseInPlace) {
  char narrow[] = "Backup_data.001.xbk \xE9";
  EXPECT_STREQ(_strupr(narrow), "BACKUP_DATA.001.XBK \xE9");
  EXPECT_STREQ(_strlwr(narrow), "backup_data.001.xbk \xE9");
  WCHAR wide[] = u"abc\u00E9Z";
  EXPECT_EQ(std::u16string(_wcsupr(wide)), u"ABC\u00E9Z");
  EXPECT_EQ(std::u16string(_wcslwr(wide)), u"abc\u00E9z");
  EXPECT_EQ(towupper(u'q'), u'Q');
  EXPECT_EQ(towlower(u'Q'), u'q');
  EXPECT_EQ(towupper(u'1'), u'1');
}

TEST(CrtString, WideLengthCopyAndAppend) {
  EXPECT_EQ(wcslen(u""), 0u);
  EXPECT_EQ(wcslen(u"\\??\\C:"), 6u);
  EXPECT_EQ(wcsnlen(u"abcdef", 3), 3u);
  EXPECT_EQ(wcsnlen(u"ab", 3), 2u);

  WCHAR buffer[16];
  // The destination comes back as the result, which lets the next calls be wrapped directly. The
  // final 10 units plus terminator fit in 16.
  EXPECT_EQ(wcscpy(buffer, u"\\??\\"), buffer);
  EXPECT_EQ(std::u16string(wcscat(buffer, u"C:")), u"\\??\\C:");
  EXPECT_EQ(std::u16string(wcsncat(buffer, u"\\dirname", 4)), u"\\??\\C:\\dir");

  // wcsncpy pads with zeros, and leaves no terminator when the source is longer.
  WCHAR padded[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  // Two letters and three zeros make up the count of 5; the sixth '#' proves that writing stops
  // there.
  wcsncpy(padded, u"ab", 5);
  EXPECT_EQ(std::u16string(padded, 6), std::u16string(u"ab\0\0\0#", 6));
  // The zero at index 3 is left over from the previous call, so these two copies cannot be
  // swapped.
  wcsncpy(padded, u"abcdefgh", 3);
  EXPECT_EQ(std::u16string(padded, 4), std::u16string(u"abc\0", 4));
}

TEST(CrtString, WideComparisonAndSearch) {
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"abc", u"abd"), 0);
  EXPECT_GT(wcscmp(u"\u00E9", u"z"), 0);  // unsigned UTF-16 units
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);

  const WCHAR* path = u"\\??\\C:\\dir\\file.xbk";
  EXPECT_EQ(wcschr(path, u':'), path + 5);
  EXPECT_EQ(wcschr(path, u'#'), nullptr);
  // The terminator counts as part of the string here, so searching for it yields the end and not
  // null.
  EXPECT_EQ(wcschr(path, u'\0'), path + wcslen(path));
  EXPECT_EQ(wcsrchr(path, u'\\'), path + 10);
  EXPECT_EQ(wcsrchr(path, u'#'), nullptr);
  EXPECT_EQ(wcsstr(path, u"dir"), path + 7);
  EXPECT_EQ(wcsstr(path, u"xbk"), path + 16);
  EXPECT_EQ(wcsstr(path, u"xbn"), nullptr);
  EXPECT_EQ(wcsstr(path, u""), path);
  EXPECT_EQ(wcsstr(u"", u"a"), nullptr);

  WCHAR mutable_path[] = u"a\\b";
  WCHAR* slash = wcschr(mutable_path, u'\\');
  ASSERT_NE(slash, nullptr);
  *slash = 0;  // the non-const overloads hand back a writable pointer
  EXPECT_EQ(std::u16string(mutable_path), u"a");
}

}  // namespace
