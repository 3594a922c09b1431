#include "script/script_text.h"

namespace scr {

bool Text::Index(const char16_t* position, uint32_t* index) const {
  // Compared as addresses: the position may come from anywhere.
  const uintptr_t at = reinterpret_cast<uintptr_t>(position);
  const uintptr_t start = reinterpret_cast<uintptr_t>(bytes_);
  if (bytes_ == nullptr || at < start) return false;
  const uintptr_t distance = at - start;
  if ((distance & 1) != 0 || distance / 2 >= units_) return false;
  *index = static_cast<uint32_t>(distance / 2);
  return true;
}

bool IsWhiteSpace(char16_t unit) {
  // The Unicode white-space set, which the platform's wide classification follows.
  if ((unit >= 0x0009 && unit <= 0x000D) || unit == 0x0020) return true;
  if (unit < 0x0085) return false;
  return unit == 0x0085 || unit == 0x00A0 || unit == 0x1680 || (unit >= 0x2000 && unit <= 0x200A) ||
         unit == 0x2028 || unit == 0x2029 || unit == 0x202F || unit == 0x205F || unit == 0x3000;
}

char16_t FoldCase(char16_t unit) {
  if (unit >= u'A' && unit <= u'Z') return static_cast<char16_t>(unit + 0x20);
  // Latin-1 capitals, except the multiplication sign.
  if (unit >= 0x00C0 && unit <= 0x00DE && unit != 0x00D7) return static_cast<char16_t>(unit + 0x20);
  return unit;
}

namespace {

// L padded with NUL units beyond its letters.
char16_t LetterOf(Name name, uint32_t k) { return k < name.Count ? name.Letters[k] : u'\0'; }

// Compares the text at index with L over n units. A unit outside the span is a difference;
// both sides holding NUL ends the comparison as equal.
bool CompareWithName(const Text& text, uint32_t index, Name name, uint32_t n, bool matchCase) {
  for (uint32_t k = 0; k < n; ++k) {
    char16_t unit;
    if (index + k < index || !text.At(index + k, &unit)) return false;
    const char16_t letter = LetterOf(name, k);
    if (unit == u'\0' && letter == u'\0') return true;
    if (matchCase ? unit != letter : FoldCase(unit) != FoldCase(letter)) return false;
  }
  return true;
}

}  // namespace

bool NameIsPrefixOf(const Text& text, uint32_t index, uint32_t count, Name name) {
  return count != 0 && CompareWithName(text, index, name, count, false);
}

bool NameBeginsWith(const Text& text, uint32_t index, Name name) {
  return CompareWithName(text, index, name, name.Count, false);
}

bool NameIsExactWithNul(const Text& text, uint32_t index, Name name, bool matchCase) {
  // The NUL must really be there: the early end of the comparison does not stand in for it.
  return CompareWithName(text, index, name, name.Count, matchCase) && text.Is(index + name.Count, u'\0');
}

bool NamesEqual(const Text& text, uint32_t first, uint32_t second, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    char16_t a, b;
    if (!text.At(first + k, &a) || !text.At(second + k, &b)) return false;
    if (a == u'\0' && b == u'\0') return true;
    if (FoldCase(a) != FoldCase(b)) return false;
  }
  return true;
}

int32_t LeadingNumber(const Text& text, uint32_t index, uint32_t count) {
  uint32_t k = 0;
  char16_t unit = 0;
  while (k < count && text.At(index + k, &unit) && IsWhiteSpace(unit)) ++k;
  bool negative = false;
  if (k < count && text.At(index + k, &unit) && (unit == u'+' || unit == u'-')) {
    negative = unit == u'-';
    ++k;
  }
  int64_t value = 0;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  while (k < count && text.At(index + k, &unit) && unit >= u'0' && unit <= u'9') {
    value = value * 10 + (unit - u'0');
    if (value > limit) value = limit;
    ++k;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace scr
