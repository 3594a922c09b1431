// Checked decoder of compressed blocks. Each compressed chunk is decoded seven groups at a time
// while such a window surely fits in the chunk's input and in the destination, then group by
// group while a whole group does, without further bound tests; near either end every item is
// checked.
#include "native/archive/tqfs_decompress.h"
#include "platform/nt/builtins.h"

#include <cstdint>
#include <cstring>

#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/archive/tqfs_unaligned.h"

namespace {

// Input bytes a full group may take from its flag byte on (eight tokens) and read (a literal run
// is read sixteen bytes at a time, the last from the group's end), and output bytes it may touch
// (eight tokens, the last of which may write 32 bytes).
const SIZE_T kGroupInput = 1 + 8 * 2;
const SIZE_T kGroupRead = 1 + 8 * 2 + 16;
const SIZE_T kGroupOutput = 8 * 18 + 32;

// A token's bytes (at least the token's 3 to 18) are copied from distance back, up to 32 bytes
// written, so only where room for them is known. From a distance of 8 on, eight, eight and two
// bytes in order are right whatever the distance, since each load then takes only bytes already
// final: one path for all of them leaves the processor no guess between distance classes to get
// wrong. The last load is only two bytes wide so that at the distance of 18 (runs of one value) it
// does not read back part of the first store, which the processor could not serve from that store.
inline void CopyMatchFar(PUCHAR op, const UCHAR* from) {
  TQFSStore64(op, TQFSLoad64(from));
  TQFSStore64(op + 8, TQFSLoad64(from + 8));
  memcpy(op + 16, from + 16, 2);
}

// Short distances are written as their repeating pattern, without a branch or loop that the
// distance decides: the distance's bytes (the rest of the eight read are not final yet and are
// masked off) repeated over eight by doubling, then stored four times at steps of the largest
// multiple of the distance that is not above eight: at least 20 bytes, at most 32.
inline void CopyMatchNear(PUCHAR op, ULONG distance) {
  const ULONG bits = 8 * distance;
  ULONGLONG pattern = TQFSLoad64(op - distance) & (~0ull >> (64 - bits));
  pattern |= pattern << bits;
  pattern |= (pattern << ((2 * bits) & 63)) & (0 - (ULONGLONG)(2 * bits < 64));
  pattern |= (pattern << ((4 * bits) & 63)) & (0 - (ULONGLONG)(4 * bits < 64));
  static const UCHAR kStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};
  const ULONG step = kStep[distance];
  TQFSStore64(op, pattern);
  TQFSStore64(op + step, pattern);
  TQFSStore64(op + 2 * step, pattern);
  TQFSStore64(op + 3 * step, pattern);
}

// Decodes items whose bytes follow each other from ip on, flag bit i describing item i, up to the
// bit end (above the last item, at most kItems); their bounds were checked as a whole. Each turn
// copies the literals before the next token at once (sixteen bytes, of which the run's are kept),
// then the token. False on a distance reaching before the chunk's output: the copy's start is
// compared with output as numbers, which takes one instruction less than counting the bytes
// produced; the caller makes sure output lies at least 4096 bytes above address 0, so that the
// start, at most 4096 bytes back, cannot wrap around.
template <SIZE_T kItems>
inline bool DecodeItems(const UCHAR* output, PUCHAR* opAt, const UCHAR** ipAt, SIZE_T flags, SIZE_T end) {
  PUCHAR op = *opAt;
  const UCHAR* ip = *ipAt;
  SIZE_T rest = (flags & (end - 1)) | end;
  for (;;) {
    const SIZE_T literals = PlatCountTrailingZeros64(rest);
    memcpy(op, ip, 16);
    if (kItems > 16 && literals > 16) {
      // A long literal run, rare in data worth compressing.
      for (SIZE_T i = 16; i < literals; i += 16) memcpy(op + i, ip + i, 16);
    }
    op += literals;
    ip += literals;
    rest >>= literals;
    if (rest == 1) break;
    const SIZE_T token = ip[0] | (SIZE_T)ip[1] << 8;
    ip += 2;
    rest >>= 1;
    const SIZE_T back = token >> 4;  // the distance less one
    const uintptr_t from = (uintptr_t)op - back - 1;
    if (from < (uintptr_t)output) return false;
    if (back >= 7) {
      CopyMatchFar(op, (const UCHAR*)from);
    } else {
      CopyMatchNear(op, (ULONG)back + 1);
    }
    op += (token & 15) + TQFS_MATCH_MIN;
  }
  *opAt = op;
  *ipAt = ip;
  return true;
}

// The end before which a group may start, or start itself when there is no such room.
template <typename Pointer>
Pointer SafeEnd(Pointer start, const UCHAR* end, SIZE_T margin) {
  return (SIZE_T)(end - start) > margin ? start + ((end - start) - margin) : start;
}

// A window of seven groups: their items are gathered into one contiguous run and their flag
// bytes into one word, so that the token loop leaves once per 56 items instead of once per group
// (how many tokens a group holds is data: the group's end was the guess the processor got
// wrong most often). A group's input is its flag byte, eight items and one more byte per token,
// so each flag byte's place follows from the previous flag byte alone: that short chain does not
// wait for the copies, and the next window is gathered while the current one is decoded.
const SIZE_T kWindowGroups = 7;
const SIZE_T kWindowItems = 8 * kWindowGroups;
// Bytes read while gathering a window from its first flag byte (each group's items are taken
// sixteen at a time).
const SIZE_T kWindowRead = kWindowGroups * 17;
// A gathered window: its seven flag bytes (and a zero) as one word, then its items (sixteen bytes
// a group at most) and the sixteen bytes a literal copy may read past them.
const SIZE_T kWindowBuffer = 8 + kWindowGroups * 16 + 16;
// Output bytes a window may touch: every item a token of 18 bytes, and the last copy's 32.
const SIZE_T kWindowOutput = kWindowItems * 18 + 32;

// Input bytes of a group by its flag byte: the flag byte, eight items and one more per token.
struct GroupLengths {
  UCHAR of[256];
  constexpr GroupLengths() : of() {
    for (int flags = 0; flags < 256; flags++) {
      int tokens = 0;
      for (int bit = 0; bit < 8; bit++) tokens += (flags >> bit) & 1;
      of[flags] = (UCHAR)(9 + tokens);
    }
  }
};
constexpr GroupLengths kGroupLength;

// Gathers the window whose first flag byte is at into buffer. Returns the offset from at where
// the next flag byte would be: the window lies in the chunk when that is not past the chunk's end.
// Reads kWindowRead bytes from at at most. The flags are stored as one word: read back from seven
// byte stores, the word would wait until they have all been written out.
inline SIZE_T GatherWindow(const UCHAR* at, PUCHAR buffer) {
  PUCHAR const items = buffer + 8;
  SIZE_T offset = 0;
  ULONGLONG word = 0;
#pragma GCC unroll 8
  for (SIZE_T g = 0; g < kWindowGroups; g++) {
    const UCHAR flag = at[offset];
    word |= (ULONGLONG)flag << (8 * g);
    // Behind the groups before it, less their flag bytes; the sixteen bytes may run into the next
    // group, whose own copy then overwrites them.
    memcpy(items + offset - g, at + offset + 1, 16);
    offset += kGroupLength.of[flag];
  }
  TQFSStore64(buffer, word);
  return offset;
}

// How many whole groups lie at the front of a gathered window that ends past the chunk's end, and
// their input length from the window's flag byte on.
inline SIZE_T WholeGroups(const UCHAR* buffer, SIZE_T room, SIZE_T* length) {
  const ULONGLONG flags = TQFSLoad64(buffer);
  SIZE_T whole = 0, groups = 0;
  for (SIZE_T g = 0; g < kWindowGroups; g++) {
    const SIZE_T next = whole + kGroupLength.of[(flags >> (8 * g)) & 0xFF];
    if (next > room) break;
    whole = next;
    groups = g + 1;
  }
  *length = whole;
  return groups;
}

// One compressed chunk; bytes up to readEnd (at or past the chunk's end) may be read, though only
// the chunk's are decoded.
TQFS_STATUS DecodeChunk(PUCHAR output, const UCHAR* outputEnd, const UCHAR* chunkStart, const UCHAR* chunkEnd,
                        const UCHAR* readEnd, PULONG produced) {
  if (produced != nullptr) *produced = 0;
  if (chunkEnd - chunkStart < 3 || outputEnd < output) return TQFS_STATUS_BLOCK_CORRUPT;
  // ip is at the next group's flag byte throughout.
  const UCHAR* ip = chunkStart + 2;
  const UCHAR* const ie = chunkEnd;
  PUCHAR op = output;
  // The fast paths' distance test needs output at least 4096 bytes above address 0, which every
  // real buffer is.
  const bool fast = (uintptr_t)output >= TQFS_CHUNK_SIZE;

  // Whole windows, while the next one can be read and surely fits in the destination.
  const UCHAR* const gatherEnd = SafeEnd(ip, readEnd, kWindowRead);
  const PUCHAR opWindow = SafeEnd(op, outputEnd, kWindowOutput);
  if (fast && ip < gatherEnd && op < opWindow) {
    // Two buffers taken in turn: the next window is gathered before this one is decoded, so its
    // chain runs beside the copies, and no wrong guess among them throws it away.
    UCHAR buffers[2][kWindowBuffer] = {};
    PUCHAR buffer = buffers[0];
    PUCHAR other = buffers[1];
    const UCHAR* end = ip + GatherWindow(ip, buffer);
    // The window in buffer runs from its flag byte at ip to end. Where it ends past the chunk's
    // end, its whole groups are decoded as a shorter window, once per chunk: they would otherwise
    // be decoded group by group, each group's end a guess to get wrong.
    while (op < opWindow) {
      SIZE_T last = (SIZE_T)1 << kWindowItems;
      bool more = false;
      const UCHAR* next = end;
      if (end > ie) {
        SIZE_T length;
        const SIZE_T groups = WholeGroups(buffer, (SIZE_T)(ie - ip), &length);
        if (groups == 0) break;
        last = (SIZE_T)1 << (8 * groups);
        end = ip + length;
      } else {
        more = end < gatherEnd;
        if (more) next += GatherWindow(end, other);
      }
      const UCHAR* items = buffer + 8;
      if (!DecodeItems<kWindowItems>(output, &op, &items, (SIZE_T)TQFSLoad64(buffer), last))
        return TQFS_STATUS_BLOCK_CORRUPT;
      ip = end;
      if (!more) break;
      end = next;
      PUCHAR const decoded = buffer;
      buffer = other;
      other = decoded;
    }
  }

  // While a whole group surely fits in the chunk's input, in the bytes that may be read and in the
  // destination, its items take no bound test.
  const UCHAR* ipFast = SafeEnd(ip, ie, kGroupInput);
  const UCHAR* const readFast = SafeEnd(ip, readEnd, kGroupRead);
  if (readFast < ipFast) ipFast = readFast;
  const PUCHAR opFast = SafeEnd(op, outputEnd, kGroupOutput);
  while (fast && ip < ipFast && op < opFast) {
    const SIZE_T flags = *ip++;
    if (!DecodeItems<8>(output, &op, &ip, flags, 0x100)) return TQFS_STATUS_BLOCK_CORRUPT;
  }

  // Near an end of the chunk's input or of the destination every item is checked. After the
  // eighth item of a group the chunk ends, or the next flag byte follows.
  while (op < outputEnd && ip < ie) {
    const ULONG flags = *ip++;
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
