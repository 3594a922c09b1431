// The run-time helpers of the VCL-like layer: the error classes handlers throw and the few
// conversions the front end needs. Strings are single-byte text in the ANSI code page.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that does not convert to a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Decimal, with an optional sign and surrounding blanks; a '$' or "0x" prefix reads hexadecimal.
// Anything else, or a value outside 32 bits, throws EConvertError naming the text.
int32_t StrToInt(const std::string& text);
std::string IntToStr(int64_t value);

std::string UpperCase(const std::string& text);   // ASCII letters only, as the RTL does
std::string LowerCase(const std::string& text);
bool SameText(const std::string& a, const std::string& b);  // ASCII letters compared without case
