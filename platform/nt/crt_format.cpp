// Formatted print of the native library: one engine for 8-bit and UTF-16
// formats, following the platform's C run-time rather than the host's.
#include <climits>
#include <cstdint>

#include "platform/nt/crt.h"

namespace {

// Collects output up to the buffer's size and keeps counting beyond it, so
// the caller learns whether the text fitted.
template <typename T>
struct Sink {
  T* buf;
  size_t cap;
  // Counts every character produced, stored or not, so it may pass cap; Finish compares the two to
  // tell whether the text fitted.
  size_t len;
  void Put(T c) {
    // The bound is tested before the store, so a null buf with cap 0 is never touched and Format
    // can run just to count.
    if (len < cap) buf[len] = c;
    ++len;
  }
};

// Put8 takes an 8-bit character and Put16 a UTF-16 one; the sink's element type picks the
// overload, which converts only when the widths differ. One character in gives one out, so padding
// worked out beforehand stays right.
inline void Put8(Sink<char>& out, char c) { out.Put(c); }
inline void Put8(Sink<WCHAR>& out, char c) { out.Put(PlatAnsiToWide(static_cast<UCHAR>(c))); }
inline void Put16(Sink<char>& out, WCHAR c) { out.Put(static_cast<char>(PlatWideToAnsi(c))); }
inline void Put16(Sink<WCHAR>& out, WCHAR c) { out.Put(c); }

// For integers kDefault, kLong, kInt32 and kWide all read 32 bits. For text, kShort forces 8 bits,
// kLong and kWide force UTF-16, and the rest leave the choice to the type letter.
enum class Size { kDefault, kShort, kLong, kLongLong, kInt32, kInt64, kPointer, kWide };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none
  Size size = Size::kDefault;
};

template <typename T>
void Pad(Sink<T>& out, int n, char c) {
  // A zero or negative n emits nothing.
  for (; n > 0; --n) Put8(out, c);
}

template <typename T, typename S>
void EmitString(Sink<T>& out, const Spec& spec, const S* s) {
  // Built in the argument's own element type so that a null pointer goes through the same path as
  // real text: precision and width still apply, and "%.3s" prints "(nu".
  static const S kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (s == nullptr) s = kNull;
  // With a precision the text need not be terminated: never read past it.
  size_t n = 0;
  const size_t limit = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
  while (n < limit && s[n] != 0) ++n;
  const int pad = spec.width > static_cast<int>(n) ? spec.width - static_cast<int>(n) : 0;
  // The zero flag also works on text, but only on the left: "%05s" with "ab" gives "000ab", while
  // "%-05s" pads with blanks on the right.
  if (!spec.left) Pad(out, pad, spec.zero ? '0' : ' ');
  for (size_t i = 0; i < n; ++i) {
    if constexpr (sizeof(S) == 1)
      Put8(out, s[i]);
    else
      Put16(out, s[i]);
  }
  if (spec.left) Pad(out, pad, ' ');
}

template <typename T>
void EmitChar(Sink<T>& out, const Spec& spec, bool wide, int value) {
  // The character fills one cell whatever its value, so a zero value is emitted and counted too
  // instead of ending the text.
  const int pad = spec.width > 1 ? spec.width - 1 : 0;
  if (!spec.left) Pad(out, pad, spec.zero ? '0' : ' ');
  if (wide)
    Put16(out, static_cast<WCHAR>(value));
  else
    Put8(out, static_cast<char>(value));
  if (spec.left) Pad(out, pad, ' ');
}

template <typename T>
void EmitInteger(Sink<T>& out, const Spec& spec, uint64_t magnitude, bool negative, bool is_signed, int base,
                 bool upper) {
  // Digits are stored lowest first and printed backwards. The longest case, a 64-bit value in
  // octal, takes 22 of the 24 places.
  char digits[24];
  int ndigits = 0;
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (uint64_t v = magnitude; v != 0; v /= static_cast<unsigned>(base))
    digits[ndigits++] = alphabet[v % static_cast<unsigned>(base)];
  // Without a precision a zero still shows one digit; precision 0 shows none.
  if (magnitude == 0 && spec.precision != 0) digits[ndigits++] = '0';

  // Precision is a minimum digit count: "%.5d" with 42 has two digits and gets three zeros, giving
  // "00042".
  int zeros = spec.precision > ndigits ? spec.precision - ndigits : 0;
  // The octal "#" form guarantees a leading zero without doubling one: 8 gives "010", 0 stays "0",
  // and 0 with precision 0, which has no digits, still prints "0".
  if (base == 8 && spec.alt && zeros == 0 && (ndigits == 0 || digits[ndigits - 1] != '0')) zeros = 1;

  char prefix[2];
  int nprefix = 0;
  // Only %d and %i pass is_signed, so the plus and space flags have no effect on the unsigned
  // types and on %p.
  if (is_signed) {
    if (negative)
      prefix[nprefix++] = '-';
    else if (spec.plus)
      prefix[nprefix++] = '+';
    else if (spec.space)
      prefix[nprefix++] = ' ';
  }
  // A zero value gets no "0x", even with "#".
  if (base == 16 && spec.alt && magnitude != 0) {
    prefix[nprefix++] = '0';
    prefix[nprefix++] = upper ? 'X' : 'x';
  }

  const int total = nprefix + zeros + ndigits;
  int spaces = spec.width > total ? spec.width - total : 0;
  // Zero padding turns the spare width into zeros after the sign: "%06d" with -42 gives "-00042".
  // A precision switches it off, so "%06.3d" gives two blanks and "-042".
  if (!spec.left && spec.zero && spec.precision < 0) {
    zeros += spaces;
    spaces = 0;
  }
  if (!spec.left) Pad(out, spaces, ' ');
  for (int i = 0; i < nprefix; ++i) Put8(out, prefix[i]);
  Pad(out, zeros, '0');
  while (ndigits > 0) Put8(out, digits[--ndigits]);
  if (spec.left) Pad(out, spaces, ' ');
}

// Reads a signed integer argument of the given size.
int64_t SignedArg(Size size, va_list* ap) {
  // The list comes by pointer so that each va_arg moves the caller's position. A short arrives
  // promoted to int and is cut back to 16 bits here: 65535 reads as -1.
  switch (size) {
    case Size::kShort: return static_cast<int16_t>(va_arg(*ap, int));
    case Size::kLongLong:
    case Size::kInt64: return va_arg(*ap, long long);
    case Size::kPointer: return va_arg(*ap, intptr_t);
    default: return va_arg(*ap, int);  // LONG is 32-bit on the platform
  }
}

uint64_t UnsignedArg(Size size, va_list* ap) {
  switch (size) {
    // The cut to 16 bits drops the sign extension of a promoted negative short, so -1 prints as
    // 65535 and not 4294967295.
    case Size::kShort: return static_cast<uint16_t>(va_arg(*ap, unsigned));
    case Size::kLongLong:
    case Size::kInt64: return va_arg(*ap, unsigned long long);
    case Size::kPointer: return va_arg(*ap, uintptr_t);
    default: return va_arg(*ap, unsigned);
  }
}

template <typename T>
int ParseNumber(const T*& f) {
  int n = 0;
  while (*f >= '0' && *f <= '9') {
    // Stops growing at INT_MAX / 10, so the result is at most 2147483639 and cannot overflow; the
    // remaining digits are still consumed. With no digits the result is 0, which makes "%.s" a
    // precision of 0.
    if (n < INT_MAX / 10) n = n * 10 + (*f - '0');
    ++f;
  }
  return n;
}

template <typename T>
size_t Format(Sink<T>& out, const T* f, va_list* ap) {
  constexpr bool kFormatIsWide = sizeof(T) == 2;
  while (*f != 0) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    Spec spec;
    // Flags come in any order and may repeat. A leading '0' is taken here, so in "%08d" it is the
    // flag and 8 is the width.
    for (;; ++f) {
      if (*f == '-') spec.left = true;
      else if (*f == '+') spec.plus = true;
      else if (*f == ' ') spec.space = true;
      else if (*f == '#') spec.alt = true;
      else if (*f == '0') spec.zero = true;
      else break;
    }
    if (*f == '*') {
      ++f;
      spec.width = va_arg(*ap, int);
      // A negative width argument means left-aligned with its absolute value. INT_MIN has no
      // positive counterpart in int, hence the clamp to INT_MAX.
      if (spec.width < 0) {
        spec.left = true;
        spec.width = spec.width == INT_MIN ? INT_MAX : -spec.width;
      }
    } else {
      spec.width = ParseNumber(f);
    }
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        ++f;
        spec.precision = va_arg(*ap, int);
        if (spec.precision < 0) spec.precision = -1;
      } else {
        spec.precision = ParseNumber(f);
      }
    }
    if (*f == 'h') {
      spec.size = Size::kShort;
      ++f;
    } else if (*f == 'l') {
      ++f;
      if (*f == 'l') {
        spec.size = Size::kLongLong;
        ++f;
      } else {
        spec.size = Size::kLong;
      }
    } else if (*f == 'w') {
      spec.size = Size::kWide;
      ++f;
    } else if (*f == 'I') {
      // The tests run left to right and stop at the first mismatch, so a format that ends right
      // after "%I" is not read beyond its terminator.
      if (f[1] == '6' && f[2] == '4') {
        spec.size = Size::kInt64;
        f += 3;
      } else if (f[1] == '3' && f[2] == '2') {
        spec.size = Size::kInt32;
        f += 3;
      } else {
        spec.size = Size::kPointer;
        ++f;
      }
    }

    const T type = *f;
    // A format that ends inside a specification prints nothing for it. Leaving before the
    // increment keeps f from stepping over the terminator.
    if (type == 0) break;
    ++f;
    switch (type) {
      case 'd':
      case 'i': {
        const int64_t v = SignedArg(spec.size, ap);
        // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose magnitude
        // does not fit in int64_t.
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        EmitInteger(out, spec, magnitude, v < 0, true, 10, false);
        break;
      }
      case 'u': EmitInteger(out, spec, UnsignedArg(spec.size, ap), false, false, 10, false); break;
      case 'o': EmitInteger(out, spec, UnsignedArg(spec.size, ap), false, false, 8, false); break;
      case 'x': EmitInteger(out, spec, UnsignedArg(spec.size, ap), false, false, 16, false); break;
      case 'X': EmitInteger(out, spec, UnsignedArg(spec.size, ap), false, false, 16, true); break;
      case 'p': {
        Spec pointer = spec;
        // The precision pads to the full pointer width, 16 digits with 8-byte pointers, and
        // overrides any precision in the format.
        pointer.precision = static_cast<int>(2 * sizeof(void*));
        pointer.alt = false;
        EmitInteger(out, pointer, reinterpret_cast<uintptr_t>(va_arg(*ap, void*)), false, false, 16, true);
        break;
      }
      case 'c':
      case 'C': {
        // The capital letter flips the format's own width: %C is UTF-16 in an 8-bit format and
        // 8-bit in a UTF-16 one. The size prefixes below override this.
        bool wide = (type == 'C') != kFormatIsWide;
        if (spec.size == Size::kShort) wide = false;
        if (spec.size == Size::kLong || spec.size == Size::kWide) wide = true;
        EmitChar(out, spec, wide, va_arg(*ap, int));
        break;
      }
      case 's':
      case 'S': {
        bool wide = (type == 'S') != kFormatIsWide;
        if (spec.size == Size::kShort) wide = false;
        if (spec.size == Size::kLong || spec.size == Size::kWide) wide = true;
        // The pointer must be read with the type chosen above, since EmitString steps through the
        // text by that element size.
        if (wide)
          EmitString(out, spec, va_arg(*ap, const WCHAR*));
        else
          EmitString(out, spec, va_arg(*ap, const char*));
        break;
      }
      case 'n':
        // Writing the count through an argument pointer is refused: the
        // pointer is taken and nothing is stored.
        (void)va_arg(*ap, void*);
        break;
      default:
        // '%%' and any unknown type character print that character.
        out.Put(type);
        break;
    }
  }
  return out.len;
}

// The platform's rule: terminated when there is room, exactly full without a
// terminator, -1 (and no terminator) when the text did not fit.
template <typename T>
int Finish(Sink<T>& out) {
  if (out.len < out.cap) {
    out.buf[out.len] = 0;
    return out.len > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(out.len);
  }
  // An exact fit succeeds without a terminator: "abc" into 3 characters returns 3, so callers must
  // not treat the buffer as terminated when the result equals count.
  if (out.len == out.cap) return out.len > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(out.len);
  return -1;
}

template <typename T>
int FormatCounted(T* buffer, size_t count, const T* format, va_list args) {
  // A null buffer is accepted only with count 0; then empty text returns 0 and longer text -1.
  if (format == nullptr || (buffer == nullptr && count != 0)) return -1;
  Sink<T> out{buffer, count, 0};
  va_list ap;
  // Format needs a pointer to a va_list. Where va_list is an array type, the parameter has decayed
  // to a pointer and &args would have the wrong type; a local copy has the right one.
  va_copy(ap, args);
  Format(out, format, &ap);
  va_end(ap);
  return Finish(out);
}

}  // namespace

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return FormatCounted(buffer, count, format, args);
}

int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return FormatCounted(buffer, count, format, args);
}

int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnwprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int vswprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  if (buffer == nullptr || count == 0) return -1;
  const int n = _vsnwprintf(buffer, count, format, args);
  // An exact fit counts as failure here, because the terminator needs a place: "abc" into 3
  // characters leaves "ab" and returns -1. After a null format only this last element is written.
  if (n < 0 || static_cast<size_t>(n) >= count) {
    buffer[count - 1] = 0;
    return -1;
  }
  return n;
}

int swprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vswprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

int _vscprintf(const char* format, va_list args) {
  if (format == nullptr) return -1;
  // An empty sink stores nothing, so the same engine that prints also measures, and the two cannot
  // disagree on the length.
  Sink<char> out{nullptr, 0, 0};
  va_list ap;
  va_copy(ap, args);
  const size_t n = Format(out, format, &ap);
  va_end(ap);
  return n > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(n);
}

int _scprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vscprintf(format, args);
  va_end(args);
  return n;
}
