/*
 * Converts between counted strings, UTF-16 text and bytes, and reads and writes host files.
 * Counted strings point at the caller's characters, while the other conversions copy. A read that
 * cannot open its file gives empty content; writes go through WriteHost, whose error text is
 * handed on or shown in a test failure.
 */
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zeltest {

UNICODE_STRING Counted(const std::u16string& text) {
  UNICODE_STRING us;
  us.Buffer = const_cast<PWSTR>(text.c_str());
  // Lengths count bytes, not characters: u"abc" gives Length 6 and MaximumLength 8.
  us.Length = static_cast<USHORT>(text.size() * 2);
  us.MaximumLength = static_cast<USHORT>(us.Length + 2);
  return us;
}

UNICODE_STRING Counted(const char16_t* literal) {
  UNICODE_STRING us;
  us.Buffer = const_cast<PWSTR>(literal);
  us.Length = static_cast<USHORT>(std::char_traits<char16_t>::length(literal) * 2);
  us.MaximumLength = static_cast<USHORT>(us.Length + 2);
  return us;
}

std::u16string Text(const UNICODE_STRING& s) {
  // Length sets the end, so the buffer needs no terminator; a null buffer gives empty text.
  return s.Buffer == nullptr ? std::u16string() : std::u16string(s.Buffer, s.Length / 2);
}

std::u16string Widen(const std::string& ascii) {
  std::u16string out;
  // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9
  // where char is signed.
  for (char c : ascii) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

Bytes Utf16Bytes(const std::u16string& text, bool terminated) {
  Bytes out;
  for (char16_t c : text) {
    // Low byte first: u'A' gives 0x41, 0x00.
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminated) out.insert(out.end(), {0, 0});
  return out;
}

std::string ReadHostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Stepping by one position finds overlaps: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes out(n);
  uint32_t x = seed;
  for (auto& b : out) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on every host. Bits 16 to 23 are
    // taken because the low bits of such a sequence repeat soon. Seed 1 makes x 1103527590 and the
    // first byte 0xC6.
    x = x * 1103515245u + 12345u;
    b = (uint8_t)(x >> 16);
  }
  return out;
}

Bytes ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadHostBytes(const std::string& path, uint64_t offset, size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  Bytes out(length);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(length));
  // Cuts the buffer to what was read; a missing file or an offset past the end leaves it empty.
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

namespace {

bool WriteHost(const std::string& path, const char* data, size_t size, std::string& error) {
  std::error_code made;
  // A failure here is only remembered, and named if the write fails as well.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  // Buffered data may reach the disk only at the close, so the state is tested after it to catch a
  // full disk.
  out.close();
  if (out.good()) return true;
  error = "cannot write " + path + (made ? ": " + made.message() : "");
  return false;
}

}  // namespace

bool TryWriteHostFile(const std::string& path, const Bytes& bytes, std::string& error) {
  return WriteHost(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
}

void WriteHostFile(const std::string& path, const Bytes& bytes) {
  std::string error;
  // EXPECT records the failure but lets the test go on.
  EXPECT_TRUE(TryWriteHostFile(path, bytes, error)) << error;
}

void WriteHostFile(const std::string& path, const std::string& text) {
  std::string error;
  EXPECT_TRUE(WriteHost(path, text.data(), text.size(), error)) << error;
}

}  // namespace zeltest
