/*
 * Compares texts byte by byte, folding both sides through Lower, so case follows the current C
 * locale.
 */
#include "frontend/text_match.h"

#include <cctype>

namespace {

// Without the cast, bytes above 0x7F could reach tolower as negative values, which it does not
// allow.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool SameTextNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool MatchesWildcard(const std::string& text, const std::string& mask) {
  // Greedy with one back-track point: the last '*' seen.
  size_t t = 0, m = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(text[t]))) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = t;
    } else if (star != std::string::npos) {
      // Lets the last '*' take one more character and retries: for "xnono" and "*no", the match at
      // 1 leaves text over, and the one at 3 succeeds.
      m = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}
