/*
 * Checks how the script reader parses one tag or attribute, moves between positions and tests span
 * bounds. In the table tests, a helper turns '~' into NUL, copies the row's text into a block of
 * exactly its size, makes one call at the row's start index and reduces the outcome to a string or
 * an index for comparison. Positions count UTF-16 units, while span lengths count bytes. The tests
 * share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/script.h"
#include "tests/script/script_test_util.h"

using scrtest::ExactText;
using scrtest::Show;
using zeltest::Utf16Bytes;
using scrtest::Z;

namespace {

// A text and the unit index of its interesting position.
struct Case {
  const char* what;
  std::u16string text;
  uint32_t at;
};

// The name handed back points into t's block, so Show has to turn it into a string before t is
// destroyed. Returning the ScrTag itself would leave its name dangling.
std::string ParseTagAt(const Case& c) {
  const ExactText t(Utf16Bytes(Z(c.text)));
  ScrTag tag{};
  if (!ScrParseTag(t.Span(), t.Span().Start + c.at, &tag)) return "fail";
  return (tag.IsClosing ? "end " : "start ") + Show(tag.Name);
}

// White space may stand before the name, which then runs up to white space, '>' or the end of the
// span. A NUL is not white space here and stays in the name, as in 'Options~'.
TEST(ScriptToken, ParseTag) {
  const struct {
    Case c;
    const char* result;
  } rows[] = {
      {{"start tag", u"<Options >", 0}, "start 'Options'"},
      {{"end tag", u"</Options >", 0}, "end 'Options'"},
      {{"name holds its NUL", u"<Options~ >", 0}, "start 'Options~'"},
      {{"white space after <", u"< \tName>", 0}, "start 'Name'"},
      {{"white space after </", u"</ Name>", 0}, "end 'Name'"},
      {{"name ends at >", u"<Name>", 0}, "start 'Name'"},
      {{"name ends at the span", u"<Nam", 0}, "start 'Nam'"},
      {{"empty name", u"<>", 0}, "fail"},
      {{"blank name", u"< >", 0}, "fail"},
      {{"end tag without a name", u"</", 0}, "fail"},
      {{"lone < at the end", u"<", 0}, "fail"},
      {{"not at a <", u" <Name>", 0}, "fail"},
      {{"inside the text", u"xx<Name a=\"b\">", 2}, "start 'Name'"},
  };
  for (const auto& r : rows) EXPECT_EQ(ParseTagAt(r.c), r.result) << r.c.what;
}

std::string ParseAttributeAt(const Case& c) {
  const ExactText t(Utf16Bytes(Z(c.text)));
  ScrAttribute a{};
  if (!ScrParseAttribute(t.Span(), t.Span().Start + c.at, &a)) return "fail";
  return Show(a.Name) + "=" + Show(a.Value);
}

// Name and value may be empty, but the value must be quoted and closed, and only white space may
// surround the '='. In the last row index 8 is the start tag's '>': failing there lets a walk over
// the attributes notice that it has passed the last one.
TEST(ScriptToken, ParseAttribute) {
  const struct {
    Case c;
    const char* result;
  } rows[] = {
      {{"written form", u"Name~ = \"x y\" ", 0}, "'Name~'='x y'"},
      {{"no blanks", u"a=\"b\"", 0}, "'a'='b'"},
      {{"white space around =", u"a \t=\r\n \"b\"", 0}, "'a'='b'"},
      {{"empty value", u"a = \"\"", 0}, "'a'=''"},
      {{"empty name", u"= \"b\"", 0}, "''='b'"},
      {{"value keeps NUL and >", u"a = \"~>\"", 0}, "'a'='~>'"},
      {{"starts on white space", u" a=\"b\"", 0}, "fail"},
      {{"two words before =", u"a b = \"c\"", 0}, "fail"},
      {{"unquoted value", u"a = b", 0}, "fail"},
      {{"unterminated value", u"a = \"b", 0}, "fail"},
      {{"no =", u"abc", 0}, "fail"},
      {{"= at the end", u"a =", 0}, "fail"},
      {{"tag end after the last attribute", u"a = \"b\" >\n~</T >", 8}, "fail"},
  };
  for (const auto& r : rows) EXPECT_EQ(ParseAttributeAt(r.c), r.result) << r.c.what;
}

// Moves from a position and reports the unit index reached, or -1.
using Move = uint32_t (*)(ScrSpan, const char16_t*, const char16_t**);
// Index 0 is a valid result, so failure needs a value outside the index range, hence the signed
// return type.
int64_t MoveFrom(Move move, const Case& c) {
  const ExactText t(Utf16Bytes(Z(c.text)));
  const char16_t* to = nullptr;
  if (!move(t.Span(), t.Span().Start + c.at, &to)) return -1;
  return to - t.Span().Start;
}

// After B's end tag at 14 comes C at 19, but after C's end tag at 32 comes A's end tag at 37, so C
// has no sibling. In "a < b>c" the blank after '<' is allowed, as in ParseTag, so b counts as an
// opened tag that is never closed and the search fails.
TEST(ScriptToken, Moves) {
  const std::u16string tree = u"<A ><B x=\"1\" ></B ><C ><D ></D ></C ></A >";
    // B at 4, its end tag at 14, C at 19, D at 23, end tags of D, C and A at 27, 32 and 37.
  const struct {
    const char* what;
    Move move;
    Case c;
    int64_t result;
  } rows[] = {
      {"tag close", ScrFindTagClose, {"", tree, 4}, 13},
      {"tag close needs a <", ScrFindTagClose, {"", tree, 5}, -1},
      {"tag close missing", ScrFindTagClose, {"", u"<A x=\"1\"", 0}, -1},
      {"next tag", ScrGetNextTag, {"", tree, 0}, 4},
      {"next tag at the end", ScrGetNextTag, {"", tree, 37}, -1},
      {"first child", ScrGetFirstChild, {"", tree, 0}, 4},
      {"no child", ScrGetFirstChild, {"", tree, 4}, -1},
      {"child of an end tag", ScrGetFirstChild, {"", tree, 14}, -1},
      {"end tag over nesting", ScrFindEndTag, {"", tree, 0}, 37},
      {"end tag of a leaf", ScrFindEndTag, {"", tree, 4}, 14},
      {"end tag of the second child", ScrFindEndTag, {"", tree, 19}, 32},
      {"end tag skips a < that is no tag", ScrFindEndTag, {"", u"<A >a <> b c</A >", 0}, 12},
      {"end tag in another case", ScrFindEndTag, {"", u"<Abc ></aBC >", 0}, 6},
      {"end tag of another name", ScrFindEndTag, {"", u"<Abc ></Abd >", 0}, -1},
      {"end tag of another length", ScrFindEndTag, {"", u"<Abc ></Abcd >", 0}, -1},
      {"end tag missing", ScrFindEndTag, {"", u"<A ><B ></B >", 0}, -1},
      {"nested tag without >", ScrFindEndTag, {"", u"<A ><B </A >", 0}, -1},
      {"next sibling", ScrGetNextSibling, {"", tree, 4}, 19},
      {"last child has no sibling", ScrGetNextSibling, {"", tree, 19}, -1},
      {"a < with a name inside text counts as a tag", ScrFindEndTag, {"", u"<A >a < b>c</A >", 0}, -1},
      {"no sibling at the end", ScrGetNextSibling, {"", tree, 0}, -1},
      {"first attribute", ScrGetFirstAttribute, {"", tree, 4}, 7},
      {"first attribute of a bare tag lands after it", ScrGetFirstAttribute, {"", tree, 0}, 4},
      {"next attribute", ScrGetNextAttribute, {"", u"<A a = \"1\"  b=\"2\" >", 3}, 12},
      {"after the last attribute: the unit after the tag end", ScrGetNextAttribute,
       {"", Z(u"<A a = \"1\" >\n~</A >"), 3}, 13},
      {"nothing after the last attribute", ScrGetNextAttribute, {"", u"<A a = \"1\" >", 3}, -1},
  };
  for (const auto& r : rows) EXPECT_EQ(MoveFrom(r.move, r.c), r.result) << r.what;
}

TEST(ScriptToken, SpanBounds) {
  const ExactText t(Utf16Bytes(u"<A ></A >"));  // 9 units, 18 bytes
  const ScrSpan span = t.Span();
  const char16_t* found = nullptr;
  EXPECT_TRUE(ScrSpanContains(span, span.Start));
  EXPECT_TRUE(ScrSpanContains(span, span.Start + 8));
  EXPECT_FALSE(ScrSpanContains(span, span.Start + 9));
  EXPECT_FALSE(ScrSpanContains(span, span.Start - 1));
  EXPECT_FALSE(ScrSpanContains(span, reinterpret_cast<const char16_t*>(t.Data() + 1)));
  // A null start contains nothing, even though null is at distance 0 from it and the length is not
  // zero.
  EXPECT_FALSE(ScrSpanContains({nullptr, 18}, nullptr));
  EXPECT_FALSE(ScrSpanContains(span, nullptr));
  // An odd length leaves the last unit's first byte alone: the unit is not examined.
  const ScrSpan odd{span.Start, 17};
  EXPECT_FALSE(ScrSpanContains(odd, span.Start + 8));
  EXPECT_TRUE(ScrFindEndTag(span, span.Start, &found));
  // Seventeen bytes hold 8 whole units. The end tag's '<' at 4 and its name at 6 are among them,
  // so the search succeeds without the '>' at 8.
  EXPECT_TRUE(ScrFindEndTag(odd, span.Start, &found));
  EXPECT_FALSE(ScrGetNextSibling(odd, span.Start, &found));  // the end tag's '>' is cut off
  EXPECT_FALSE(ScrFindFirstTag({span.Start, 0}, &found));
  EXPECT_FALSE(ScrFindFirstTag({span.Start, 1}, &found));
  // One unit is enough: the '<' is found with no name after it, although ScrParseTag fails on such
  // a tag.
  EXPECT_TRUE(ScrFindFirstTag({span.Start, 2}, &found));
  EXPECT_FALSE(ScrFindFirstTag(span, nullptr));
  ScrTag tag;
  ScrAttribute attribute;
  EXPECT_FALSE(ScrParseTag(span, span.Start, nullptr));
  EXPECT_FALSE(ScrParseAttribute(span, span.Start + 1, nullptr));
  EXPECT_FALSE(ScrParseTag(span, span.Start + 9, &tag));
  EXPECT_FALSE(ScrParseAttribute({nullptr, 18}, nullptr, &attribute));
}

}  // namespace
