// A plain, slow compressor written straight from the format's rules, kept only to check that the
// engine's fast one gives the same bytes.
#pragma once

#include "tests/archive/archive_test_util.h"

namespace archive_test {

// Works on chunks of 4096 source bytes, each stored compressed or, when that saves nothing, raw.
// Find remembers up to eight earlier positions for each first byte, and the choice of slot decides
// the output bytes, so its order must not change.
class ReferenceCompressor {
 public:
  // The compressed block, or empty when it does not fit into the source's length.
  Bytes Compress(const Bytes& src) { return Compress(src, src.size()); }

  // The same with the output end at capacity bytes.
  Bytes Compress(const Bytes& src, size_t capacity) {
    // Clearing the counters is enough: Find reads no slot beyond the count, so old keys and
    // positions stay unseen.
    for (auto& c : counter_) c = 0;
    Bytes out(capacity + 1);
    const size_t end = capacity;
    size_t o = 0;
    for (size_t s = 0; s < src.size(); s += 4096) {
      const size_t e = std::min(src.size(), s + 4096);
      const size_t k = e - s;
      // A compressed chunk may not outgrow the raw form, which takes k bytes and a two-byte
      // header.
      const size_t limit = std::min(o + k + 2, end);
      size_t f = o + 2, q = o + 3, p = s;
      unsigned bit = 1, flags = 0;
      while (p < e && q < limit) {
        size_t c = 0;
        const unsigned length = Find(src, s, e, p, &c);
        if (length == 0) {
          out[q++] = src[p++];
        } else {
          // No room for a two-byte token. Leaving with p < e sends the chunk to the raw branch.
          if (q + 1 >= limit) break;
          flags |= bit;
          // Distance less one sits above the four bits of length less three: p = 10, c = 4, length
          // = 5 gives 5 * 16 + 2 = 0x52.
          const unsigned t = (unsigned)((p - c - 1) * 16 + (length - 3));
          out[q] = (uint8_t)t;
          out[q + 1] = (uint8_t)(t >> 8);
          q += 2;
          p += length;
        }
        // After eight items the flag byte goes into its reserved place and the next byte is
        // reserved, so a chunk ending right here carries a last flag byte of zero.
        if (bit == 0x80) {
          out[f] = (uint8_t)flags;
          flags = 0;
          bit = 1;
          f = q;
          q++;
        } else {
          bit <<= 1;
        }
      }
      if (p >= e && q - o < k + 2 && q < end) {
        out[f] = (uint8_t)flags;
        // The length counts the header itself, and the top bit marks compression: 100 bytes give
        // 0x8064.
        const unsigned h = (unsigned)(q - o) + 0x8000;
        out[o] = (uint8_t)h;
        out[o + 1] = (uint8_t)(h >> 8);
        o = q;
      } else {
        if (o + k + 2 > end) return {};
        std::copy(src.begin() + s, src.begin() + e, out.begin() + o + 2);
        out[o] = (uint8_t)(k + 2);
        out[o + 1] = (uint8_t)((k + 2) >> 8);
        o += k + 2;
      }
    }
    out.resize(o);
    return out;
  }

 private:
  unsigned Find(const Bytes& src, size_t s, size_t e, size_t p, size_t* c) {
    if (p + 3 > e) return 0;
    const unsigned b = src[p];
    const unsigned key = src[p + 1] * 256u + src[p + 2];
    for (unsigned j = 0; j < std::min(counter_[b], 8u); j++) {
      if (key_[b][j] != key) continue;
      *c = pos_[b][j];
      // The position belongs to an earlier chunk, which a token may not reach, so p is entered as
      // new below.
      if (*c < s) break;
      pos_[b][j] = (uint32_t)p;
      unsigned length = 3;
      while (length < 18 && p + length < e && src[p + length] == src[*c + length]) length++;
      return length;
    }
    // Slots are reused in turn: the ninth entry for a byte overwrites slot 0.
    const unsigned j = counter_[b] % 8;
    counter_[b]++;
    key_[b][j] = key;
    pos_[b][j] = (uint32_t)p;
    return 0;
  }

  unsigned counter_[256] = {};
  uint32_t key_[256][8] = {};
  uint32_t pos_[256][8] = {};
};

}  // namespace archive_test
