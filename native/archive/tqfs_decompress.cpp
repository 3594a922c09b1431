// Checked decoder of compressed blocks. Each compressed chunk is decoded group by group: while a
// whole group (eight tokens at most) surely fits in the chunk's input and in the destination, its
// items are decoded without further bound tests; near either end every item is checked.
#include "native/archive/tqfs_decompress.h"
#include "platform/nt/builtins.h"

#include <cstring>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"

namespace {

// Input bytes a full group may take behind its flag byte (eight tokens and the next flag byte) and
// read (a literal run is read eight bytes at a time), and output bytes it may touch (eight
// tokens, the last of which may write 32 bytes).
const SIZE_T kGroupItems = 8 * 2 + 1;
const SIZE_T kGroupRead = 8 * 2 + 8;
const SIZE_T kGroupOutput = 8 * 18 + 32;

inline ULONGLONG Load8(const UCHAR* at) {
  ULONGLONG v;
  memcpy(&v, at, 8);
  return v;
}

inline void Store8(PUCHAR at, ULONGLONG v) { memcpy(at, &v, 8); }

// Copies a token's bytes (at least the token's 3 to 18) from distance back; may write up to 32
// bytes, so only where room for them is known. From a distance of 8 on, eight, eight and two bytes
// in order are right whatever the distance, since each load then takes only bytes already final:
// one path for all of them leaves the processor no guess between distance classes to get wrong.
// The last load is only two bytes wide so that at the distance of 18 (runs of one value) it does
// not read back part of the first store, which the processor could not serve from that store.
// Short distances are written as their repeating pattern, without a branch or loop that the
// distance decides.
inline void CopyMatchFast(PUCHAR op, ULONG distance) {
  const UCHAR* from = op - distance;
  if (distance >= 8) {
    Store8(op, Load8(from));
    Store8(op + 8, Load8(from + 8));
    memcpy(op + 16, from + 16, 2);
  } else {
    // The distance's bytes (the rest of the eight read are not final yet and are masked off)
    // repeated over eight by doubling, then stored four times at steps of the largest multiple of
    // the distance that is not above eight: at least 20 bytes, at most 32.
    const ULONG bits = 8 * distance;
    ULONGLONG pattern = Load8(from) & (~0ull >> (64 - bits));
    pattern |= pattern << bits;
    pattern |= (pattern << ((2 * bits) & 63)) & (0 - (ULONGLONG)(2 * bits < 64));
    pattern |= (pattern << ((4 * bits) & 63)) & (0 - (ULONGLONG)(4 * bits < 64));
    static const UCHAR kStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};
    const ULONG step = kStep[distance];
    Store8(op, pattern);
    Store8(op + step, pattern);
    Store8(op + 2 * step, pattern);
    Store8(op + 3 * step, pattern);
  }
}

// The end before which a group may start, or start itself when there is no such room.
template <typename Pointer>
Pointer SafeEnd(Pointer start, const UCHAR* end, SIZE_T margin) {
  return (SIZE_T)(end - start) > margin ? start + ((end - start) - margin) : start;
}

// One compressed chunk; bytes up to readEnd (at or past the chunk's end) may be read, though only
// the chunk's are decoded.
TQFS_STATUS DecodeChunk(PUCHAR output, const UCHAR* outputEnd, const UCHAR* chunkStart, const UCHAR* chunkEnd,
                        const UCHAR* readEnd, PULONG produced) {
  if (produced != nullptr) *produced = 0;
  if (chunkEnd - chunkStart < 3 || outputEnd < output) return TQFS_STATUS_BLOCK_CORRUPT;
  const UCHAR* ip = chunkStart + 2;
  const UCHAR* const ie = chunkEnd;
  PUCHAR op = output;
  ULONG flags = *ip++;

  // While a whole group (its flag byte just read) surely fits in the chunk's input, in the bytes
  // that may be read and in the destination, its items take no bound test.
  const UCHAR* ipFast = SafeEnd(ip, ie, kGroupItems);
  const UCHAR* const readFast = SafeEnd(ip, readEnd, kGroupRead);
  if (readFast < ipFast) ipFast = readFast;
  const PUCHAR opFast = SafeEnd(op, outputEnd, kGroupOutput);
  while (ip < ipFast && op < opFast) {
    // A sentinel bit above the eighth item ends the group; each turn copies the literals
    // before the next token at once (eight bytes, of which the run's are kept), then the token.
    // Flags, token and distance are word-wide, so that no step widens them on the way to a
    // pointer: the turn is a few instructions shorter.
    SIZE_T rest = flags | 0x100u;
    for (;;) {
      const SIZE_T literals = PlatCountTrailingZeros64(rest);
      memcpy(op, ip, 8);
      op += literals;
      ip += literals;
      rest >>= literals;
      if (rest == 1) break;
      const SIZE_T token = ip[0] | (SIZE_T)ip[1] << 8;
      ip += 2;
      rest >>= 1;
      const SIZE_T distance = (token >> 4) + 1;
      if (distance > (SIZE_T)(op - output)) return TQFS_STATUS_BLOCK_CORRUPT;
      CopyMatchFast(op, (ULONG)distance);
      op += (token & 15) + TQFS_MATCH_MIN;
    }
    // The group's flag byte lies inside the chunk: the fast turn's room covers it.
    flags = *ip++;
  }

  // Near an end of the chunk's input or of the destination every item is checked.
  for (;;) {
    for (ULONG bit = 1; bit != 0x100; bit <<= 1) {
      if (op >= outputEnd || ip >= ie) goto done;
      if (flags & bit) {
        if (ie - ip < 2) return TQFS_STATUS_BLOCK_CORRUPT;  // a token cut by the chunk's end
        const ULONG token = ip[0] | (ULONG)ip[1] << 8;
        ip += 2;
        const ULONG distance = (token >> 4) + 1;
        ULONG length = (token & 15) + TQFS_MATCH_MIN;
        if (distance > (ULONG)(op - output)) return TQFS_STATUS_BLOCK_CORRUPT;
        if (length > (ULONG)(outputEnd - op)) length = (ULONG)(outputEnd - op);
        const UCHAR* from = op - distance;
        for (ULONG i = 0; i < length; i++) op[i] = from[i];
        op += length;
      } else {
        *op++ = *ip++;
      }
    }
    // After the eighth item: the chunk ends, or the next flag byte follows.
    if (op >= outputEnd || ip >= ie) break;
    flags = *ip++;
  }
done:
  if (produced != nullptr) *produced = (ULONG)(op - output);
  return TQFS_STATUS_OK;
}

}  // namespace

TQFS_STATUS TQFSDecompressChunk(PUCHAR output, const UCHAR* outputEnd, const UCHAR* chunkStart,
                                const UCHAR* chunkEnd, PULONG produced) {
  return DecodeChunk(output, outputEnd, chunkStart, chunkEnd, chunkEnd, produced);
}

TQFS_STATUS TQFSDecompressChunks(PUCHAR destination, ULONG capacity, const UCHAR* source, ULONG n,
                                 PULONG outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (n < 2) return TQFS_STATUS_BLOCK_CORRUPT;
  ULONG in = 0, out = 0;
  while (out < capacity && n - in >= 2) {
    const ULONG header = source[in] | (ULONG)source[in + 1] << 8;
    const ULONG length = header & TQFS_CHUNK_LENGTH_MASK;
    const bool compressed = (header & TQFS_CHUNK_COMPRESSED) != 0;
    if (length > n - in) return TQFS_STATUS_BLOCK_CORRUPT;
    if (length < (compressed ? 3u : 2u)) return TQFS_STATUS_BLOCK_CORRUPT;
    ULONG produced = 0;
    if (compressed) {
      const TQFS_STATUS status = DecodeChunk(destination + out, destination + capacity, source + in,
                                             source + in + length, source + n, &produced);
      if (TQFS_FAILED(status)) return status;
    } else {
      produced = length - 2;
      if (produced > capacity - out) produced = capacity - out;
      memcpy(destination + out, source + in + 2, produced);
    }
    in += length;
    out += produced;
    // Only the last chunk may be short: a short chunk with more behind it would shift every later
    // byte of the object.
    if (produced < TQFS_CHUNK_SIZE && in < n) return TQFS_STATUS_BLOCK_CORRUPT;
  }
  // Bytes left over (a trailing byte, or input beyond a full destination) mean a damaged block;
  // so does a block that yields nothing, since every block covers at least one source byte.
  if (in != n || out == 0) return TQFS_STATUS_BLOCK_CORRUPT;
  if (outLength != nullptr) *outLength = out;
  return TQFS_STATUS_OK;
}

ULONG TQFSDecompress(PUCHAR destination, ULONG capacity, const UCHAR* source, ULONG n) {
  ULONG length = 0;
  if (TQFS_FAILED(TQFSDecompressChunks(destination, capacity, source, n, &length))) return 0;
  return length;
}

TQFS_STATUS TQFSDecompressBlock(PTQFS_RING ring, ULONG n, PULONG outLength, PTQFS_RING outputScratch,
                                PTQFS_RING inputScratch) {
  if (ring == nullptr || outputScratch == nullptr || inputScratch == nullptr)
    return TQFS_STATUS_NO_PARAMETER;
  if (ring->ulUsed < n) return TQFS_STATUS_BLOCK_CORRUPT;
  if (outLength != nullptr) *outLength = n;
  outputScratch->ulUsed = outputScratch->ulReadPos = outputScratch->ulWritePos = 0;
  inputScratch->ulUsed = inputScratch->ulReadPos = inputScratch->ulWritePos = 0;
  // The compressed block must fit the input scratch; a smaller one grows rather than being overrun.
  TQFS_STATUS status = TQFSRingReserve(inputScratch, n);
  if (TQFS_FAILED(status)) return status;

  // The newest n bytes leave the ring from its back, in order.
  const ULONG back = ring->ulWritePos >= n ? ring->ulWritePos - n
                                           : ring->ulCapacity - (n - ring->ulWritePos);
  const ULONG first = n < ring->ulCapacity - back ? n : ring->ulCapacity - back;
  if (n != 0) {
    memcpy(inputScratch->pData, ring->pData + back, first);
    memcpy(inputScratch->pData + first, ring->pData, n - first);
  }
  ring->ulWritePos = back;
  ring->ulUsed -= n;

  const ULONG decoded = outputScratch->pData == nullptr
                            ? 0
                            : TQFSDecompress(outputScratch->pData, outputScratch->ulCapacity,
                                             inputScratch->pData, n);
  if (decoded == 0) {
    TQFSRingAppend(ring, inputScratch->pData, n);
    return TQFS_STATUS_BLOCK_CORRUPT;
  }
  status = TQFSRingAppend(ring, outputScratch->pData, decoded);
  if (TQFS_FAILED(status)) return status;
  if (outLength != nullptr) *outLength = decoded;
  return TQFS_STATUS_OK;
}
