/*
 * Matches a whole text against a mask from left to right. Match moves one index through each and
 * asks InSet about a bracketed set; a '*' makes it recurse, trying the rest of the mask at one
 * text position after another. Characters are compared through Fold, as upper-cased UTF-16 units.
 */
#include "platform/vcl/masks.h"

#include "platform/nt/crt.h"
#include "platform/nt/ntrtl.h"
#include "platform/vcl/sysutils.h"

namespace {

WCHAR Fold(char c) { return RtlUpcaseUnicodeChar(PlatAnsiToWide(static_cast<UCHAR>(c))); }

// Whether c is in the set that starts after the '[' at mask[at]; end gets the position after ']'.
bool InSet(const std::string& mask, size_t at, char c, size_t& end) {
  size_t i = at + 1;
  const bool negate = i < mask.size() && mask[i] == '!';
  if (negate) ++i;
  bool found = false;
  const WCHAR f = Fold(c);
  for (; i < mask.size() && mask[i] != ']'; ++i) {
    // A '-' makes a range only with a character on both sides, so in "[a-]" both 'a' and '-' stand
    // for themselves.
    if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
      found = found || (Fold(mask[i]) <= f && f <= Fold(mask[i + 2]));
      i += 2;
    } else {
      found = found || Fold(mask[i]) == f;
    }
  }
  if (i >= mask.size()) throw Exception("'" + mask + "' is an invalid mask");
  end = i + 1;
  return found != negate;
}

bool Match(const std::string& text, size_t t, const std::string& mask, size_t m) {
  while (m < mask.size()) {
    const char mc = mask[m];
    if (mc == '*') {
      while (m < mask.size() && mask[m] == '*') ++m;
      // A trailing '*' takes whatever is left, also nothing: "ab*" matches "ab".
      if (m == mask.size()) return true;
      for (size_t k = t; k <= text.size(); ++k)
        if (Match(text, k, mask, m)) return true;
      return false;
    }
    if (t == text.size()) return false;
    if (mc == '?') {
      ++m;
    } else if (mc == '[') {
      size_t end = 0;
      if (!InSet(mask, m, text[t], end)) return false;
      m = end;
    } else {
      if (Fold(mc) != Fold(text[t])) return false;
      ++m;
    }
    ++t;
  }
  return t == text.size();
}

}  // namespace

bool MatchesMask(const std::string& text, const std::string& mask) { return Match(text, 0, mask, 0); }
