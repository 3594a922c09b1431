// Formatted print with the platform's rules, against formats the native
// program uses.
#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/nt/crt.h"

namespace {

// Checks the printf family by formatting into small buffers and comparing text, return value and
// the units behind the text. Fmt and WFmt wrap the narrow and wide va_list forms for the table
// tests, where each row pairs a finished result with its expected text. The later tests call the
// functions directly with tight counts, and pre-filled markers show whether a terminator was
// written.
std::string Fmt(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  EXPECT_GE(n, 0) << format;
  return n < 0 ? std::string("<overflow>") : std::string(buffer, static_cast<size_t>(n));
}

std::u16string WFmt(const WCHAR* format, ...) {
  WCHAR buffer[512];
  va_list args;
  va_start(args, format);
  // The limit counts characters, not bytes; sizeof buffer would give 1024 here and let the call
  // write past the end.
  const int n = _vsnwprintf(buffer, 512, format, args);
  va_end(args);
  EXPECT_GE(n, 0);
  // The string is built from the returned length, so a result of exactly 512 units without a
  // terminator would still be read correctly.
  return n < 0 ? std::u16string(u"<overflow>") : std::u16string(buffer, static_cast<size_t>(n));
}

// The actual text is computed while the table is being built, so all rows are formatted before the
// first comparison; what identifies the row in a failure.
struct Case {
  const char* what;
  std::string actual;
  std::string expected;
};

// In the narrow functions a capital S or C takes a wide argument and converts it to 1252, while h,
// l and w force the width whatever the letter's case. A precision bounds how much of a string is
// read, so the unterminated array is valid only together with its count of 3.
TEST(CrtFormat, NarrowFormatsOfTheNativeProgram) {
  const WCHAR unterminated[3] = {u'a', u'b', u'c'};  // no terminator: the count must bound the read
  // Some rows worked through: %hd keeps the low 16 bits, so 0x12345 becomes 0x2345, which is 9029.
  // In %#06x the prefix counts towards the width, giving 0x001f. A negative star width means left
  // alignment, and a negative star precision counts as none. With %05.3d the precision makes 007
  // and the zero flag is dropped, so spaces fill the other two places.
  const std::vector<Case> cases = {
      {"progress", Fmt("\r %3li%% completed ", 7), "\r   7% completed "},
      {"progress full", Fmt("\r %3li%% completed ", 100), "\r 100% completed "},
      {"padded wide name", Fmt("%-20.20S|", u"Short"), "Short               |"},
      {"cut wide name", Fmt("%-20.20S|", u"A name longer than twenty"), "A name longer than t|"},
      {"counted wide", Fmt("File     : %.*S\n", 4, u"Directory"), "File     : Dire\n"},
      {"counted unterminated", Fmt("%.*S", 3, unterminated), "abc"},
      {"64-bit halves", Fmt("0x%x %x", 0x1u, 0x80000000u), "0x1 80000000"},
      {"alternate hex", Fmt("%#x", 0x1Fu), "0x1f"},
      {"alternate hex of 0", Fmt("%#x", 0u), "0"},
      {"alternate upper hex", Fmt("%#X", 255u), "0XFF"},
      {"alternate octal", Fmt("%#o", 8u), "010"},
      {"date line", Fmt("%4.4d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d\r\n", 2026, 3, 7, 9, 5, 0), "2026.03.07 09:05:00\r\n"},
      {"volume file name", Fmt("BackupData.%03li.xbn", 2), "BackupData.002.xbn"},
      {"size with tenths", Fmt("%d.%1.1d%s", 12, 3, "G"), "12.3G"},
      {"drive letter", Fmt("%1.1S:", u"CDE"), "C:"},
      {"signature", Fmt("%8.8x", 0xABCu), "00000abc"},
      {"recorder line", Fmt("|%8.8s|%4.4s|", "VENDOR", "1.00XYZ"), "|  VENDOR|1.00|"},
      {"wide to 1252", Fmt("%S", u"\u20ACuro"), "\x80uro"},
      {"wide unmappable", Fmt("%S", u"a\u4E2Db"), "a?b"},
      {"forced narrow", Fmt("%hs", "narrow"), "narrow"},
      {"forced wide l", Fmt("%ls", u"wide"), "wide"},
      {"forced wide w", Fmt("%ws", u"wide"), "wide"},
      {"null narrow", Fmt("%s", static_cast<const char*>(nullptr)), "(null)"},
      {"null wide", Fmt("%S", static_cast<const WCHAR*>(nullptr)), "(null)"},
      {"I64x", Fmt("%I64x", 0x0123456789ABCDEFull), "123456789abcdef"},
      {"I64X", Fmt("%I64X", 0xFEDCBA9876543210ull), "FEDCBA9876543210"},
      {"I64d negative", Fmt("%I64d", static_cast<int64_t>(-5)), "-5"},
      {"I64d min", Fmt("%I64d", INT64_MIN), "-9223372036854775808"},
      {"lld", Fmt("%lld", -9000000000LL), "-9000000000"},
      {"llu max", Fmt("%llu", UINT64_MAX), "18446744073709551615"},
      {"l is 32-bit", Fmt("%lu %lx", static_cast<LONG>(-1), static_cast<ULONG>(0xFFFFFFFFu)), "4294967295 ffffffff"},
      {"I32", Fmt("%I32d", -7), "-7"},
      {"pointer-sized", Fmt("%Iu %Ix", static_cast<SIZE_T>(1) << 40, static_cast<SIZE_T>(0xFFFFFFFFFFull)),
       "1099511627776 ffffffffff"},
      {"h is 16-bit", Fmt("%hd %hu %hx", 0x12345, 0x10000, 0x12345), "9029 0 2345"},
      {"int min", Fmt("%i", INT_MIN), "-2147483648"},
      {"unsigned", Fmt("%u", 3000000000u), "3000000000"},
      {"star width", Fmt("[%*d]", 5, 42), "[   42]"},
      {"star width left", Fmt("[%-*d]", 5, 42), "[42   ]"},
      {"negative star width", Fmt("[%*d]", -5, 42), "[42   ]"},
      {"star precision", Fmt("[%.*d]", 3, 7), "[007]"},
      {"star both", Fmt("[%*.*S]", 6, 2, u"abc"), "[    ab]"},
      {"negative precision", Fmt("[%.*S]", -1, u"abc"), "[abc]"},
      {"plus", Fmt("%+d %+d", 5, -5), "+5 -5"},
      {"space", Fmt("[% d]", 5), "[ 5]"},
      {"zero pad negative", Fmt("%05d", -42), "-0042"},
      {"zero pad hex", Fmt("%#06x", 0x1Fu), "0x001f"},
      {"left", Fmt("[%-5d]", -42), "[-42  ]"},
      {"precision and width", Fmt("[%5.3d]", 7), "[  007]"},
      {"zero flag ignored with precision", Fmt("[%05.3d]", 7), "[  007]"},
      {"precision 0 of 0", Fmt("[%.0d]", 0), "[]"},
      {"string width", Fmt("[%5s][%-5s]", "ab", "ab"), "[   ab][ab   ]"},
      {"string zero pad", Fmt("[%05s]", "ab"), "[000ab]"},
      {"string precision", Fmt("[%.2s]", "abc"), "[ab]"},
      {"char", Fmt("%c%3c", 'A', 'x'), "A  x"},
      {"wide char", Fmt("%C", u'\u20AC'), "\x80"},
      {"forced wide char", Fmt("%lc%wc", u'y', u'z'), "yz"},
      {"forced narrow char", Fmt("%hc", 'q'), "q"},
      {"pointer", Fmt("%p", reinterpret_cast<void*>(0x1234)), "0000000000001234"},
      {"percent", Fmt("100%%"), "100%"},
      {"unknown type", Fmt("%y"), "y"},
      {"trailing percent", Fmt("abc%"), "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(CrtFormat, CountStoresNothing) {
  // A format that stored the count would put 2 here, the characters written before %n; the marker
  // must survive.
  int count = 12345;
  EXPECT_EQ(Fmt("ab%ncd", &count), "abcd");
  EXPECT_EQ(count, 12345);
}

// The letters swap roles in the wide functions: a small s or c takes a wide argument and a capital
// one takes a narrow argument read as 1252, so byte 0x80 becomes the euro sign. The prefixes h, l
// and w mean the same as in the narrow functions.
TEST(CrtFormat, WideFormats) {
  struct WCase {
    const char* what;
    std::u16string actual;
    std::u16string expected;
  };
  const std::vector<WCase> cases = {
      {"own width", WFmt(u"%s", u"wide"), u"wide"},
      {"narrow through 1252", WFmt(u"%S", "caf\xE9 \x80"), u"caf\u00E9 \u20AC"},
      {"forced narrow", WFmt(u"%hs", "x"), u"x"},
      {"forced wide", WFmt(u"%ls|%ws", u"y", u"z"), u"y|z"},
      {"nt path", WFmt(u"\\??\\%s", u"A:"), u"\\??\\A:"},
      {"two parts", WFmt(u"\\??\\%s\\%s", u"C:", u"dir"), u"\\??\\C:\\dir"},
      {"keyboard device", WFmt(u"\\Device\\KeyboardClass%d", 2), u"\\Device\\KeyboardClass2"},
      {"own char", WFmt(u"%c", u'\u03A9'), u"\u03A9"},
      {"narrow char", WFmt(u"%C", '\x80'), u"\u20AC"},
      {"padded narrow", WFmt(u"%-6.6S|", "abc"), u"abc   |"},
      {"counted", WFmt(u"%.*s", 2, u"abc"), u"ab"},
      {"64-bit", WFmt(u"%I64x %lld", 0xABCDEF0123ull, -1LL), u"abcdef0123 -1"},
      {"non-ASCII literal", WFmt(u"\u00C4%d\u00DF", 1), u"\u00C41\u00DF"},
  };
  for (const WCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(CrtFormat, NarrowTruncationFollowsThePlatform) {
  struct TCase {
    size_t count;
    int result;
    const char* stored;  // the buffer's first `count` bytes afterwards
    bool terminated;
  };
  const TCase cases[] = {
      {5, 3, "abc", true},   // room: text and terminator
      {4, 3, "abc", true},   // exactly room for the terminator
      {3, 3, "abc", false},  // text fills the buffer: no terminator, count returned
      {2, -1, "ab", false},  // too small: filled to its size, no terminator
      {0, -1, "", false},
  };
  for (const TCase& c : cases) {
    char buffer[8];
    // The marker fill makes a missing terminator visible: with a count of 3, buffer[3] must still
    // be '#', with 4 it must be zero.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(_snprintf(buffer, c.count, "%s", "abc"), c.result) << c.count;
    // Only the expected length is compared, because the buffer may hold no terminator.
    EXPECT_EQ(std::string(buffer, std::strlen(c.stored)), c.stored) << c.count;
    const size_t after = std::strlen(c.stored);
    EXPECT_EQ(buffer[after], c.terminated ? '\0' : '#') << c.count;
  }
  // Empty text fits into a count of 0, so the result is 0 and not -1, and the null buffer is not
  // written to.
  EXPECT_EQ(_snprintf(nullptr, 0, ""), 0);
}

// The three calls share one buffer without refilling it, so their order matters: buffer[3] keeps
// its marker through the counts of 2 and 3, and only the count of 6 leaves room for the terminator
// to replace it.
TEST(CrtFormat, WideTruncationFollowsThePlatform) {
  WCHAR buffer[6];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(_snwprintf(buffer, 2, u"%s", u"abc"), -1);
  EXPECT_EQ(std::u16string(buffer, 3), u"ab#");
  EXPECT_EQ(_snwprintf(buffer, 3, u"abc"), 3);
  EXPECT_EQ(buffer[3], u'#');
  EXPECT_EQ(_snwprintf(buffer, 6, u"abc"), 3);
  EXPECT_EQ(buffer[3], u'\0');
}

// Unlike _snwprintf, this form reserves the last unit for the terminator. With a count of 4,
// 123456 is cut to 123 and returns -1, while 123 itself just fits and returns 3. Reading the
// buffer as a plain string relies on that terminator.
TEST(CrtFormat, CountedWideFormAlwaysTerminates) {
  WCHAR buffer[4];
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buffer), u"123");
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 12), 2);
  EXPECT_EQ(std::u16string(buffer), u"12");
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 123), 3);
  EXPECT_EQ(std::u16string(buffer), u"123");
}

// The boot-screen print formats into 2047 characters and cuts longer text.
TEST(CrtFormat, LongTextIsCutAtTheLimit) {
  // One element more than the count passed below, so that the last one shows a write past the
  // limit.
  std::vector<char> buffer(2048, '#');
  EXPECT_EQ(_snprintf(buffer.data(), 2047, "%*s", 3000, "x"), -1);
  // The x stands behind 2999 spaces of padding, so the part that is kept is all spaces.
  EXPECT_EQ(std::string(buffer.data(), 2047), std::string(2047, ' '));
  EXPECT_EQ(buffer[2047], '#');
  // The counting form has no buffer and so no limit: it returns the full length, 3000. In the next
  // check 12345, the dash and ab make 5 + 1 + 2 = 8.
  EXPECT_EQ(_scprintf("%*s", 3000, "x"), 3000);
  EXPECT_EQ(_scprintf("%d-%S", 12345, u"ab"), 8);
}

}  // namespace
