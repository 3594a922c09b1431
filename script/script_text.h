// Internal helpers of the script library: unit access inside a span, white space,
// case folding and the name tests. Not part of the library's interface.
#pragma once

#include <cstdint>

#include "script/script_types.h"

namespace scr {

constexpr char16_t kLess = u'<';
constexpr char16_t kGreater = u'>';
constexpr char16_t kSlash = u'/';
constexpr char16_t kEquals = u'=';
constexpr char16_t kQuote = u'"';
constexpr char16_t kSpace = u' ';
constexpr char16_t kLineFeed = u'\n';

// The text of a span seen as units. Units are loaded byte by byte (little-endian), so
// neither the alignment of the text nor the host's byte order matters, and a unit whose
// second byte lies past the span is never touched.
class Text {
 public:
  explicit Text(ScrSpan span)
      : bytes_(reinterpret_cast<const uint8_t*>(span.Start)),
        units_(span.Start ? span.Length / 2 : 0) {}

  uint32_t Units() const { return units_; }

  // Unit index of a position; false when it lies outside the span or between units.
  bool Index(const char16_t* position, uint32_t* index) const;

  const char16_t* Position(uint32_t index) const {
    return reinterpret_cast<const char16_t*>(bytes_ + 2 * static_cast<uintptr_t>(index));
  }

  bool At(uint32_t index, char16_t* unit) const {
    if (index >= units_) return false;
    *unit = static_cast<char16_t>(bytes_[2 * static_cast<uintptr_t>(index)] |
                                  (bytes_[2 * static_cast<uintptr_t>(index) + 1] << 8));
    return true;
  }

  bool Is(uint32_t index, char16_t expected) const {
    char16_t unit;
    return At(index, &unit) && unit == expected;
  }

  ScrString String(uint32_t index, uint32_t count) const { return {Position(index), count}; }

 private:
  const uint8_t* bytes_;
  uint32_t units_;
};

bool IsWhiteSpace(char16_t unit);
char16_t FoldCase(char16_t unit);

// Name L as the tests see it: a NUL-terminated literal with its letter count.
struct Name {
  const char16_t* Letters;
  uint32_t Count;
};

// Parsed name (count units at index) equals the start of L; the name must not be empty.
bool NameIsPrefixOf(const Text& text, uint32_t index, uint32_t count, Name name);
// The text at index, over L's letters, equals L (a longer name passes).
bool NameBeginsWith(const Text& text, uint32_t index, Name name);
// The text at index equals L followed by a NUL unit.
bool NameIsExactWithNul(const Text& text, uint32_t index, Name name, bool matchCase);
// Two runs of units of the text, same length, equal without regard to case.
bool NamesEqual(const Text& text, uint32_t first, uint32_t second, uint32_t count);

// The leading decimal number of a counted value: white space, a sign, digits; saturates.
int32_t LeadingNumber(const Text& text, uint32_t index, uint32_t count);

}  // namespace scr
