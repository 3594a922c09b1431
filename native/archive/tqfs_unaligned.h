// Loads and stores of a few bytes at any address, read as the processor's own words: the
// compressor, its probe and the decoder look at blocks this way in their inner loops, where a
// byte-by-byte read would cost too much. The compiler turns each into one move.
#pragma once

#include <cstring>

#include "native/archive/tqfs_types.h"

inline ULONG TQFSLoad16(const UCHAR* at) {
  USHORT v;
  memcpy(&v, at, sizeof v);
  return v;
}

inline ULONGLONG TQFSLoad64(const UCHAR* at) {
  ULONGLONG v;
  memcpy(&v, at, sizeof v);
  return v;
}

inline VOID TQFSStore64(PUCHAR at, ULONGLONG v) { memcpy(at, &v, sizeof v); }
