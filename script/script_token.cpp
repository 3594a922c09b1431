/*
 * Finds tags, elements and attributes by scanning the text by unit index, without building a tree.
 * Nothing is kept between calls: a caller walks the script by passing the index from one step to
 * the next, and each step scans afresh. ParseTag and ParseAttribute split what stands at an index,
 * while FindEndTag counts nesting, on which siblings and the test for wholeness rest. Running off
 * the span makes a read fail, which ends the scan. Tag and Attr outputs may be partly filled on
 * failure.
 */
#include "script/script_token.h"

namespace scr {
namespace {

// First index at or after from holding unit; false at the end of the span.
bool ScanFor(const Text& text, uint32_t from, char16_t unit, uint32_t* found) {
  char16_t u;
  for (uint32_t i = from; text.At(i, &u); ++i) {
    if (u == unit) {
      *found = i;
      return true;
    }
  }
  return false;
}

// First index at or after from that is neither white space nor '>'.
bool SkipSpaceAndTagEnds(const Text& text, uint32_t from, uint32_t* found) {
  char16_t u;
  for (uint32_t i = from; text.At(i, &u); ++i) {
    if (!IsWhiteSpace(u) && u != kGreater) {
      *found = i;
      return true;
    }
  }
  return false;
}

uint32_t SkipSpace(const Text& text, uint32_t from) {
  char16_t u;
  uint32_t i = from;
  while (text.At(i, &u) && IsWhiteSpace(u)) ++i;
  return i;
}

bool ParseStartTag(const Text& text, uint32_t at, Tag* tag) { return ParseTag(text, at, tag) && !tag->IsClosing; }

}  // namespace

bool FindFirstTag(const Text& text, uint32_t* tag) { return ScanFor(text, 0, kLess, tag); }

bool FindTagClose(const Text& text, uint32_t tag, uint32_t* close) {
  // The first '>' ends the tag, even one inside a quoted value.
  return text.Is(tag, kLess) && ScanFor(text, tag + 1, kGreater, close);
}

bool GetNextTag(const Text& text, uint32_t tag, uint32_t* next) {
  uint32_t close;
  return FindTagClose(text, tag, &close) && ScanFor(text, close + 1, kLess, next);
}

bool ParseTag(const Text& text, uint32_t at, Tag* tag) {
  char16_t u;
  if (!text.Is(at, kLess) || !text.At(at + 1, &u)) return false;
  tag->Start = at;
  tag->IsClosing = u == kSlash;
  uint32_t i = SkipSpace(text, at + (tag->IsClosing ? 2 : 1));
  tag->Name = i;
  // The name takes every unit up to white space or '>', a NUL unit included.
  while (text.At(i, &u) && !IsWhiteSpace(u) && u != kGreater) ++i;
  tag->NameCount = i - tag->Name;
  // Refuses "<>" and "</>", which have no name.
  return tag->NameCount != 0;
}

bool GetFirstChild(const Text& text, uint32_t element, uint32_t* child) {
  Tag tag;
  uint32_t next;
  // The tag after a start tag is either its first child or an end tag, and an end tag means there
  // are no children.
  if (!ParseStartTag(text, element, &tag) || !GetNextTag(text, element, &next)) return false;
  if (!ParseStartTag(text, next, &tag)) return false;
  *child = next;
  return true;
}

bool FindEndTag(const Text& text, uint32_t element, uint32_t* endTag) {
  Tag start;
  uint32_t close;
  if (!ParseStartTag(text, element, &start) || !FindTagClose(text, element, &close)) return false;
  // Counts open elements. In <a><b></b></a> it goes from 1 to 2 at <b>, to 1 at </b> and to 0 at
  // </a>, which is the result.
  uint32_t depth = 1;
  char16_t u;
  for (uint32_t i = close + 1; text.At(i, &u);) {
    Tag tag;
    // A '<' that does not begin a proper tag is passed over as plain text.
    if (u != kLess || !ParseTag(text, i, &tag)) {
      ++i;
      continue;
    }
    depth = tag.IsClosing ? depth - 1 : depth + 1;
    if (depth == 0) {
      // Names are compared only here, ignoring case; inner tags are merely counted.
      if (tag.NameCount != start.NameCount || !NamesEqual(text, tag.Name, start.Name, start.NameCount))
        return false;
      *endTag = i;
      return true;
    }
    if (!FindTagClose(text, i, &close)) return false;
    // Continuing behind the '>' keeps a '<' inside the tag's attributes from being counted.
    i = close + 1;
  }
  return false;
}

bool GetNextSibling(const Text& text, uint32_t element, uint32_t* sibling) {
  uint32_t endTag, close, next;
  if (!FindEndTag(text, element, &endTag) || !FindTagClose(text, endTag, &close) ||
      !ScanFor(text, close + 1, kLess, &next))
    return false;
  char16_t u;
  // A '<' followed by '/' is the parent's end tag: no sibling.
  if (!text.At(next + 1, &u) || u == kSlash) return false;
  *sibling = next;
  return true;
}

bool GetFirstAttribute(const Text& text, uint32_t tag, uint32_t* attribute) {
  Tag parsed;
  // '>' is skipped like white space, so the index may lie behind the tag; ParseAttribute has to
  // confirm it.
  return ParseTag(text, tag, &parsed) && SkipSpaceAndTagEnds(text, parsed.Name + parsed.NameCount, attribute);
}

bool GetNextAttribute(const Text& text, uint32_t attribute, uint32_t* next) {
  Attr parsed;
  return ParseAttribute(text, attribute, &parsed) && SkipSpaceAndTagEnds(text, parsed.Close + 1, next);
}

// For a="xy" at index 0, Name is 0 with count 1, Value is 3 with count 2, and Close is 5. White
// space is allowed around '=', but double quotes are required.
bool ParseAttribute(const Text& text, uint32_t at, Attr* attribute) {
  char16_t u;
  if (!text.At(at, &u) || IsWhiteSpace(u)) return false;
  uint32_t i = at;
  while (text.At(i, &u) && !IsWhiteSpace(u) && u != kEquals) ++i;
  attribute->Name = at;
  attribute->NameCount = i - at;
  i = SkipSpace(text, i);
  if (!text.Is(i, kEquals)) return false;
  i = SkipSpace(text, i + 1);
  if (!text.Is(i, kQuote)) return false;
  uint32_t close;
  if (!ScanFor(text, i + 1, kQuote, &close)) return false;
  attribute->Value = i + 1;
  attribute->ValueCount = close - (i + 1);
  attribute->Close = close;
  return true;
}

bool ElementIsWhole(const Text& text, uint32_t element) {
  uint32_t close, endTag;
  // The last check is needed because FindEndTag accepts an end tag whose own '>' is missing.
  return FindTagClose(text, element, &close) && FindEndTag(text, element, &endTag) &&
         FindTagClose(text, endTag, &close);
}

}  // namespace scr
