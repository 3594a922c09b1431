// Simple (one character to one character) Unicode case mapping for the Rtl
// routines: Latin-1, Latin Extended-A and the regular parts of Extended-B,
// Latin Extended Additional, Greek, Cyrillic, Armenian, letter-like number
// forms, circled letters and the fullwidth forms.
#include <array>

#include "platform/nt/ntrtl.h"

namespace {

// Pairs laid out upper, lower, upper, lower ...: `upper_even` tells whether
// the upper-case letter sits at the even code.
bool InPairRange(WCHAR c, WCHAR first, WCHAR last) { return c >= first && c <= last; }

WCHAR PairUpcase(WCHAR c, bool upper_even) {
  // Either way the capital of a small letter sits one code below it.
  const bool even = (c & 1) == 0;
  return even == upper_even ? c : static_cast<WCHAR>(c - 1);
}

WCHAR UpcaseRule(WCHAR c) {
  if (c >= 'a' && c <= 'z') return static_cast<WCHAR>(c - 0x20);
  if (c < 0x80) return c;
  // Latin-1
  if (c == 0x00B5) return 0x039C;
  if (c == 0x00FF) return 0x0178;
  if (c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) return static_cast<WCHAR>(c - 0x20);
  // Latin Extended-A
  if (c == 0x0131) return 0x0049;
  if (c == 0x017F) return 0x0053;
  if (InPairRange(c, 0x0100, 0x012F) || InPairRange(c, 0x0132, 0x0137) || InPairRange(c, 0x014A, 0x0177))
    return PairUpcase(c, true);
  if (InPairRange(c, 0x0139, 0x0148) || InPairRange(c, 0x0179, 0x017E)) return PairUpcase(c, false);
  // Latin Extended-B: the digraphs and the regular runs
  if (c == 0x01C5 || c == 0x01C6) return 0x01C4;
  if (c == 0x01C8 || c == 0x01C9) return 0x01C7;
  if (c == 0x01CB || c == 0x01CC) return 0x01CA;
  if (c == 0x01F2 || c == 0x01F3) return 0x01F1;
  if (c == 0x01DD) return 0x018E;
  if (InPairRange(c, 0x01CD, 0x01DC)) return PairUpcase(c, false);
  if (InPairRange(c, 0x01DE, 0x01EF) || InPairRange(c, 0x01F8, 0x021F) || InPairRange(c, 0x0222, 0x0233))
    return PairUpcase(c, true);
  // Greek
  if (c == 0x03AC) return 0x0386;
  if (c >= 0x03AD && c <= 0x03AF) return static_cast<WCHAR>(c - 0x25);
  if (c == 0x03C2) return 0x03A3;
  if ((c >= 0x03B1 && c <= 0x03C1) || (c >= 0x03C3 && c <= 0x03CB)) return static_cast<WCHAR>(c - 0x20);
  if (c == 0x03CC) return 0x038C;
  if (c == 0x03CD || c == 0x03CE) return static_cast<WCHAR>(c - 0x3F);
  if (InPairRange(c, 0x03D8, 0x03EF)) return PairUpcase(c, true);
  // Cyrillic
  if (c >= 0x0430 && c <= 0x044F) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<WCHAR>(c - 0x50);
  if (InPairRange(c, 0x0460, 0x0481) || InPairRange(c, 0x048A, 0x04BF) || InPairRange(c, 0x04D0, 0x052F))
    return PairUpcase(c, true);
  if (InPairRange(c, 0x04C1, 0x04CE)) return PairUpcase(c, false);
  if (c == 0x04CF) return 0x04C0;
  // Armenian
  if (c >= 0x0561 && c <= 0x0586) return static_cast<WCHAR>(c - 0x30);
  // Latin Extended Additional
  if (InPairRange(c, 0x1E00, 0x1E95) || InPairRange(c, 0x1EA0, 0x1EFF)) return PairUpcase(c, true);
  // Number forms, circled letters, fullwidth Latin
  if (c >= 0x2170 && c <= 0x217F) return static_cast<WCHAR>(c - 0x10);
  if (c >= 0x24D0 && c <= 0x24E9) return static_cast<WCHAR>(c - 0x1A);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<WCHAR>(c - 0x20);
  return c;
}

struct CaseTables {
  std::array<WCHAR, 0x10000> upper;
  std::array<WCHAR, 0x10000> lower;
  CaseTables() {
    for (uint32_t c = 0; c < 0x10000; ++c) {
      upper[c] = UpcaseRule(static_cast<WCHAR>(c));
      lower[c] = static_cast<WCHAR>(c);
    }
    // The lower case of a letter is the letter that upper-cases to it; the
    // extra forms (micro sign, dotless i, long s, final sigma, title-case
    // digraphs) are not what a capital turns back into.
    for (uint32_t c = 0; c < 0x10000; ++c) {
      const WCHAR u = upper[c];
      if (u == c) continue;
      switch (c) {
        case 0x00B5: case 0x0131: case 0x017F: case 0x03C2:
        case 0x01C5: case 0x01C8: case 0x01CB: case 0x01F2:
          continue;
        default:
          lower[u] = static_cast<WCHAR>(c);
      }
    }
    lower[0x0130] = 'i';
    for (WCHAR c : {WCHAR(0x01C5), WCHAR(0x01C8), WCHAR(0x01CB), WCHAR(0x01F2)}) lower[c] = static_cast<WCHAR>(c + 1);
  }
};

const CaseTables& Tables() {
  static const CaseTables tables;
  return tables;
}

}  // namespace

WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR SourceCharacter) { return Tables().upper[SourceCharacter]; }
WCHAR NTAPI RtlDowncaseUnicodeChar(WCHAR SourceCharacter) { return Tables().lower[SourceCharacter]; }
