// CRC-32 (the reflected 0xEDB88320 polynomial) of the pieces written to a disc, so the
// read-back can tell a piece that came back different.
#include "native/app/disc_internal.h"

namespace {

struct CrcTables {
  ULONG t[8][256];
  CrcTables() {
    for (ULONG i = 0; i < 256; ++i) {
      ULONG c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (ULONG i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};

const CrcTables kTables;

}  // namespace

// Eight bytes a step: the read-back must not be what limits a recording's speed.
ULONG DiscCrc32(const UCHAR* data, ULONG length) {
  const auto& t = kTables.t;
  ULONG c = 0xFFFFFFFFu;
  ULONG i = 0;
  for (; i + 8 <= length; i += 8) {
    const ULONG lo = c ^ ((ULONG)data[i] | ((ULONG)data[i + 1] << 8) | ((ULONG)data[i + 2] << 16) | ((ULONG)data[i + 3] << 24));
    const ULONG hi = (ULONG)data[i + 4] | ((ULONG)data[i + 5] << 8) | ((ULONG)data[i + 6] << 16) | ((ULONG)data[i + 7] << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
        t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; i < length; ++i) c = t[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}
