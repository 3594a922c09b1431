// Internal: the tokenizer on unit indexes of a span's text. The public readers convert
// positions to indexes once and work here.
#pragma once

#include <cstdint>

#include "script/script_text.h"

namespace scr {

struct Tag {
  uint32_t Start;      // index of '<'
  uint32_t Name;       // index of the name's first unit
  uint32_t NameCount;  // units of the name
  bool IsClosing;
};

struct Attr {
  uint32_t Name;
  uint32_t NameCount;
  uint32_t Value;
  uint32_t ValueCount;
  uint32_t Close;  // index of the closing quotation mark
};

bool FindFirstTag(const Text& text, uint32_t* tag);
bool FindTagClose(const Text& text, uint32_t tag, uint32_t* close);
bool GetNextTag(const Text& text, uint32_t tag, uint32_t* next);
bool ParseTag(const Text& text, uint32_t at, Tag* tag);
bool GetFirstChild(const Text& text, uint32_t element, uint32_t* child);
bool FindEndTag(const Text& text, uint32_t element, uint32_t* endTag);
bool GetNextSibling(const Text& text, uint32_t element, uint32_t* sibling);
bool GetFirstAttribute(const Text& text, uint32_t tag, uint32_t* attribute);
bool GetNextAttribute(const Text& text, uint32_t attribute, uint32_t* next);
bool ParseAttribute(const Text& text, uint32_t at, Attr* attribute);

// The element at index is whole: its start tag ends with '>' and its end tag, with its own
// '>', is found. A cut-short element counts as absent.
bool ElementIsWhole(const Text& text, uint32_t element);

}  // namespace scr
