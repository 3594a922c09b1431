// Test blocks of varied kinds for the compressor and the decoder.
#pragma once

#include <cstring>
#include <string>

#include "tests/archive/archive_test_util.h"

namespace archive_test {

enum class Kind { Zeros, Text, Pattern, Random, Mixed };

inline const char* KindName(Kind k) {
  switch (k) {
    case Kind::Zeros: return "zeros";
    case Kind::Text: return "text";
    case Kind::Pattern: return "pattern";
    case Kind::Random: return "random";
    case Kind::Mixed: return "mixed";
  }
  return "?";
}

// Words drawn from a small vocabulary, with punctuation and line ends: compresses like prose.
inline Bytes TextBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the", "backup", "volume", "of", "and", "data", "file", "is", "restore", "disk", "a",
      "partition", "to", "archive", "block", "in", "with", "system", "record", "header", "object",
      "table", "size", "for", "drive", "written", "read", "each", "compressed", "chunk"};
  std::mt19937 gen(seed);
  Bytes out;
  while (out.size() < n) {
    const char* w = kWords[gen() % (sizeof(kWords) / sizeof(kWords[0]))];
    out.insert(out.end(), w, w + strlen(w));
    const uint32_t r = gen() % 16;
    out.push_back(r == 0 ? '.' : r == 1 ? ',' : r == 2 ? '\n' : ' ');
  }
  out.resize(n);
  return out;
}

// Short records with counters and a few varying bytes, as in tables and logs.
inline Bytes PatternBytes(size_t n, uint32_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; i++) {
    const size_t rec = i / 32;
    const size_t at = i % 32;
    out[i] = at < 4 ? (uint8_t)(rec >> (8 * at)) : at < 8 ? (uint8_t)(seed + at) : (uint8_t)(at * 7);
  }
  return out;
}

inline Bytes MakeBlock(Kind kind, size_t n, uint32_t seed) {
  switch (kind) {
    case Kind::Zeros: return Bytes(n, 0);
    case Kind::Text: return TextBytes(n, seed);
    case Kind::Pattern: return PatternBytes(n, seed);
    case Kind::Random: return RandomBytes(n, seed);
    case Kind::Mixed: {
      // Runs of the other kinds, as a disk image mixes them.
      Bytes out;
      std::mt19937 gen(seed);
      while (out.size() < n) {
        const size_t run = 1 + gen() % 6000;
        const Kind part = (Kind)(gen() % 4);
        const Bytes piece = MakeBlock(part, run, gen());
        out.insert(out.end(), piece.begin(), piece.end());
      }
      out.resize(n);
      return out;
    }
  }
  return {};
}

}  // namespace archive_test
