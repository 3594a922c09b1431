// Counted strings, UTF-16 text and host files for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/nt/ntdef.h"

namespace zeltest {

using Bytes = std::vector<uint8_t>;

// A counted string over the caller's text, which must outlive it; MaximumLength counts the
// terminator the text has.
UNICODE_STRING Counted(const std::u16string& text);
// Literals get their own overload: a temporary string would die too early.
UNICODE_STRING Counted(const char16_t* literal);
// The text a counted string holds (Length bytes).
std::u16string Text(const UNICODE_STRING& s);

// ASCII widened unit by unit.
std::u16string Widen(const std::string& ascii);
// UTF-16LE bytes of a text, with or without its terminator.
Bytes Utf16Bytes(const std::u16string& text, bool terminated = false);

// A text's bytes as they are, and back.
Bytes BytesOf(const std::string& text);
std::string TextOf(const Bytes& bytes);

// Whether a text holds a part, and whether it ends with one (a screen's last prompt).
bool Contains(const std::string& text, const std::string& part);
bool EndsWith(const std::string& text, const std::string& end);
// How often a part occurs in a text, counted at every position it starts at (overlaps included).
size_t Occurrences(const std::string& text, const std::string& part);

// Pseudo-random bytes of a seed (a linear congruential sequence): contents that do not compress.
Bytes Pattern(size_t n, uint32_t seed);

// Host files: whole contents ("" or empty when the file cannot be read), a range of bytes
// (shorter at the end of the file), and writes that make the parent folders first. A write
// that fails fails the test; TryWriteHostFile says why instead.
std::string ReadHostText(const std::string& path);
Bytes ReadHostFile(const std::string& path);
Bytes ReadHostBytes(const std::string& path, uint64_t offset, size_t length);
void WriteHostFile(const std::string& path, const Bytes& bytes);
void WriteHostFile(const std::string& path, const std::string& text);
bool TryWriteHostFile(const std::string& path, const Bytes& bytes, std::string& error);

}  // namespace zeltest
