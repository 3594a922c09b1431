// Inputs of the benchmarks, the same for each: prose and machine code from the host's files
// (made-up stand-ins where there are none), random bytes, and a partition image that mixes them
// with runs of zeros.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFiles(std::initializer_list<const char*> paths) {
  Bytes out;
  for (const char* path : paths) {
    std::ifstream f(path, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return out;
}

// Pieces of the given bytes from random starts, each ended by one changed byte, so that the input
// is larger than the caches without being one repeated text.
inline Bytes Scatter(const Bytes& from, size_t n, uint32_t seed) {
  Bytes out;
  std::mt19937 gen(seed);
  while (out.size() < n) {
    const size_t start = gen() % (from.size() / 2);
    out.insert(out.end(), from.begin() + start, from.end());
    out.push_back((uint8_t)('A' + gen() % 26));
  }
  out.resize(n);
  return out;
}

// Prose: the host's licence texts, else words of a vocabulary.
inline Bytes TextInput(size_t n) {
  Bytes text = ReadFiles({"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GPL-2",
                          "/usr/share/common-licenses/Apache-2.0", "/usr/share/common-licenses/LGPL-2.1",
                          "/usr/share/common-licenses/Artistic", "/usr/share/common-licenses/MPL-2.0",
                          "/usr/share/common-licenses/GFDL-1.3"});
  if (text.size() < 65536) {
    static const char* const kWords[] = {"the", "backup", "volume", "of", "and", "data", "file", "is",
                                         "restore", "disk", "a", "partition", "to", "archive", "block",
                                         "in", "with", "system", "record", "header", "object", "size"};
    std::mt19937 gen(1);
    text.clear();
    while (text.size() < 1u << 20) {
      const char* w = kWords[gen() % (sizeof(kWords) / sizeof(kWords[0]))];
      text.insert(text.end(), w, w + strlen(w));
      text.push_back(gen() % 12 == 0 ? '\n' : ' ');
    }
  }
  return Scatter(text, n, 2);
}

// Machine code and its tables: the host's programs, else text with binary runs.
inline Bytes CodeInput(size_t n) {
  Bytes code = ReadFiles({"/usr/bin/cmake", "/usr/bin/x86_64-linux-gnu-ld.bfd",
                          "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"});
  if (code.size() < (1u << 20)) {
    std::mt19937 gen(5);
    code = TextInput(4u << 20);
    for (size_t at = 0; at + 64 < code.size(); at += 1 + gen() % 200)
      for (int i = 0; i < 16; i++) code[at + i] = (uint8_t)gen();
  }
  return Scatter(code, n, 3);
}

inline Bytes RandomInput(size_t n, uint64_t seed = 4) {
  std::mt19937_64 gen(seed);
  Bytes out(n);
  for (size_t i = 0; i < n; i += 8) {
    const uint64_t v = gen();
    memcpy(out.data() + i, &v, std::min<size_t>(8, n - i));
  }
  return out;
}

// A partition's contents: stretches of 4 to 256 KiB, 40 % zeros, 25 % text, 25 % code and 10 %
// random bytes, written into the file at offset.
inline bool WritePartitionMix(const std::string& path, uint64_t offset, uint64_t size) {
  const Bytes text = TextInput(16u << 20), code = CodeInput(16u << 20), random = RandomInput(16u << 20);
  const Bytes zeros(256u << 10, 0);
  FILE* f = std::fopen(path.c_str(), "r+b");
  if (f == nullptr || std::fseek(f, (long)offset, SEEK_SET) != 0) return false;
  std::mt19937 gen(7);
  bool ok = true;
  for (uint64_t at = 0; at < size && ok;) {
    const uint32_t kind = gen() % 20;
    const size_t length = (size_t)std::min<uint64_t>(4096u << (gen() % 7), size - at);
    const Bytes& from = kind < 8 ? zeros : kind < 13 ? text : kind < 18 ? code : random;
    const size_t start = &from == &zeros ? 0 : gen() % (from.size() - length);
    ok = std::fwrite(from.data() + start, 1, length, f) == length;
    at += length;
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace bench
