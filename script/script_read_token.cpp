// The tokenizer as the library offers it: positions in, positions and tokens out.
#include "script/script_read.h"
#include "script/script_token.h"

using scr::Text;

namespace {

// Runs an index step from a position to a position.
template <typename Step>
uint32_t Move(ScrSpan span, const char16_t* from, const char16_t** to, Step step) {
  const Text text(span);
  uint32_t at, found;
  // The null test and Index come first, so the step starts only from an index inside the span. A
  // failed step leaves *to as it was.
  if (to == nullptr || !text.Index(from, &at) || !step(text, at, &found)) return 0;
  *to = text.Position(found);
  return 1;
}

}  // namespace

// The unit just past the end is outside: a span of 10 bytes holds units 0 to 4, so Start + 5 gives
// 0, as does an address between two units.
uint32_t ScrSpanContains(ScrSpan Span, const char16_t* Position) {
  uint32_t at;
  return Text(Span).Index(Position, &at) ? 1 : 0;
}

// Does not go through Move, since the search starts at unit 0 and there is no position to check.
uint32_t ScrFindFirstTag(ScrSpan Span, const char16_t** Tag) {
  const Text text(Span);
  uint32_t found;
  if (Tag == nullptr || !scr::FindFirstTag(text, &found)) return 0;
  *Tag = text.Position(found);
  return 1;
}

uint32_t ScrFindTagClose(ScrSpan Span, const char16_t* Tag, const char16_t** Close) {
  return Move(Span, Tag, Close, scr::FindTagClose);
}

// Goes by text order, not nesting, so the tag found may be a child, a sibling or an end tag.
uint32_t ScrGetNextTag(ScrSpan Span, const char16_t* Tag, const char16_t** Next) {
  return Move(Span, Tag, Next, scr::GetNextTag);
}

// Parses into a local and turns indexes into pointers only on success. For an end tag the name
// leaves out the slash.
uint32_t ScrParseTag(ScrSpan Span, const char16_t* Position, ScrTag* Tag) {
  const Text text(Span);
  uint32_t at;
  scr::Tag parsed;
  if (Tag == nullptr || !text.Index(Position, &at) || !scr::ParseTag(text, at, &parsed)) return 0;
  Tag->Name = text.String(parsed.Name, parsed.NameCount);
  Tag->IsClosing = parsed.IsClosing ? 1 : 0;
  return 1;
}

uint32_t ScrGetFirstChild(ScrSpan Span, const char16_t* Element, const char16_t** Child) {
  return Move(Span, Element, Child, scr::GetFirstChild);
}

uint32_t ScrFindEndTag(ScrSpan Span, const char16_t* Element, const char16_t** EndTag) {
  return Move(Span, Element, EndTag, scr::FindEndTag);
}

uint32_t ScrGetNextSibling(ScrSpan Span, const char16_t* Element, const char16_t** Sibling) {
  return Move(Span, Element, Sibling, scr::GetNextSibling);
}

// Success does not prove that there is an attribute, because the search also skips '>' and may
// land behind the tag. ScrParseAttribute on the result decides.
uint32_t ScrGetFirstAttribute(ScrSpan Span, const char16_t* Tag, const char16_t** Attribute) {
  return Move(Span, Tag, Attribute, scr::GetFirstAttribute);
}

uint32_t ScrGetNextAttribute(ScrSpan Span, const char16_t* Attribute, const char16_t** Next) {
  return Move(Span, Attribute, Next, scr::GetNextAttribute);
}

// Value excludes its quotes, and an empty one has count 0 with a pointer to the closing quote.
uint32_t ScrParseAttribute(ScrSpan Span, const char16_t* Position, ScrAttribute* Attribute) {
  const Text text(Span);
  uint32_t at;
  scr::Attr parsed;
  if (Attribute == nullptr || !text.Index(Position, &at) || !scr::ParseAttribute(text, at, &parsed)) return 0;
  Attribute->Name = text.String(parsed.Name, parsed.NameCount);
  Attribute->Value = text.String(parsed.Value, parsed.ValueCount);
  return 1;
}
