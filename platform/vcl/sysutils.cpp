/*
 * Converts between integers and text and folds ASCII case, without the locale. StrToInt strips
 * blanks, then reads a sign, a prefix and digits in that order, gathers the value in 64 bits and
 * narrows it last.
 */
#include "platform/vcl/sysutils.h"

#include <cctype>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  // One check covers both cases: -1 stays -1, and 'a' gives 10, which is no digit in base 10.
  return v < base ? v : -1;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
  const auto bad = [&] { return EConvertError("'" + text + "' is not a valid integer value"); };
  size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  // A bare "0x" is too short for the prefix test and fails later at the 'x'.
  if (i < end && text[i] == '$') {
    base = 16, ++i;
  } else if (end - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  // Catches blank text, a lone sign and a lone '$'.
  if (i == end) throw bad();
  int64_t value = 0;
  for (; i < end; ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) throw bad();
    value = value * base + d;
    // Checked after every digit so that a long text cannot overflow the 64 bits.
    if (value > int64_t{1} << 32) throw bad();
  }
  if (negative) value = -value;
  // Hexadecimal texts may name the full 32 bits, as the RTL reads them.
  if (base == 16 && !negative && value <= 0xFFFFFFFFll) return static_cast<int32_t>(static_cast<uint32_t>(value));
  // "-$80000000" passes here as INT32_MIN, and "2147483648" throws.
  if (value < INT32_MIN || value > INT32_MAX) throw bad();
  return static_cast<int32_t>(value);
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string UpperCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerCase(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }
