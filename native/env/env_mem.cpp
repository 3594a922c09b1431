// Guarded heap: header and trailer guards around every block.
#include "native/env/env_mem.h"

#include <cstring>

#include "platform/nt/builtins.h"
#include "platform/nt/ntpsapi.h"
#include "platform/nt/ntrtl.h"

namespace {

// Created on the first allocation, never destroyed.
PVOID g_defaultHeap = nullptr;

PULONG HeaderOf(PVOID p) { return (PULONG)((PUCHAR)p - ENV_MEM_HEADER_SIZE); }

// Heap handles and block addresses are kept as their low 32 bits: the header
// words are 32-bit and the block layout is fixed.
ULONG Low32(const void* p) { return (ULONG)(ULONG_PTR)p; }

ULONGLONG RoundUp(ULONG n) { return ((ULONGLONG)n + (ENV_MEM_GRANULE - 1)) & ~(ULONGLONG)(ENV_MEM_GRANULE - 1); }

// The check reads the header of blocks that may already be free (a double
// free is what it exists to catch), so the address sanitizer leaves it alone.
PLAT_NO_ADDRESS_SANITIZE ULONG ReadTrailer(PVOID p, ULONG size, ULONG word) {
  return PlatLoad32Unchecked((PUCHAR)p + size + word * sizeof(ULONG));
}

}  // namespace

PVOID EnvMemDefaultHeap() { return g_defaultHeap; }

ULONG EnvMemResolveHeap(ULONG heap) {
  if (heap == ENV_HEAP_DEFAULT) return g_defaultHeap ? Low32(g_defaultHeap) : 0;
  return heap;
}

VOID EnvMemSetGuards(PVOID p, ULONG size) {
  PULONG header = HeaderOf(p);
  header[EnvMemWordSize] = size;
  header[EnvMemWordGuard1] = ENV_MEM_GUARD1;
  header[EnvMemWordGuard2] = ENV_MEM_GUARD2;
  const ULONG trailer[2] = {ENV_MEM_GUARD1, ENV_MEM_GUARD2};
  std::memcpy((PUCHAR)p + size, trailer, sizeof(trailer));
}

PVOID EnvMemAlloc(ULONG heap, ULONG flags, ULONG size) {
  if (size == 0 || size > ENV_MEM_MAX_SIZE) return nullptr;
  // Only the default heap exists.
  if (heap != ENV_HEAP_DEFAULT) return nullptr;
  if (!g_defaultHeap) {
    g_defaultHeap = RtlCreateHeap(HEAP_GROWABLE, nullptr, 0, 0, nullptr, nullptr);
    if (!g_defaultHeap) return nullptr;
  }
  const ULONGLONG total = RoundUp(size) + ENV_MEM_OVERHEAD;
  PULONG header = (PULONG)RtlAllocateHeap(g_defaultHeap, (flags & ENV_MEM_ZERO) ? HEAP_ZERO_MEMORY : 0,
                                          (SIZE_T)total);
  if (!header) return nullptr;
  header[EnvMemWordHeap] = Low32(g_defaultHeap);
  header[EnvMemWordBlock] = Low32(header);
  for (ULONG w = 3; w <= 6; ++w) header[w] = 0;
  header[EnvMemWordMagic] = ENV_MEM_MAGIC;
  PVOID user = (PUCHAR)header + ENV_MEM_HEADER_SIZE;
  EnvMemSetGuards(user, size);
  return user;
}

PLAT_NO_ADDRESS_SANITIZE BOOLEAN EnvMemCheck(PVOID p, ULONG resolvedHeap) {
  PULONG header = HeaderOf(p);
  if (header[EnvMemWordMagic] != ENV_MEM_MAGIC) {
    DbgBreakPoint();
    return FALSE;
  }
  // Past this point the checks go on only when a debugger resumes.
  BOOLEAN ok = TRUE;
  if (header[EnvMemWordHeap] != resolvedHeap) {
    DbgBreakPoint();
    ok = FALSE;
  }
  const ULONG size = header[EnvMemWordSize];
  const ULONG guards[2] = {ENV_MEM_GUARD1, ENV_MEM_GUARD2};
  for (ULONG g = 0; g < 2; ++g) {
    if (header[EnvMemWordGuard1 + g] != guards[g]) {
      DbgBreakPoint();
      ok = FALSE;
    }
    if (ReadTrailer(p, size, g) != guards[g]) {
      DbgBreakPoint();
      ok = FALSE;
    }
  }
  return ok;
}

VOID EnvMemFree(ULONG heap, PVOID p) {
  const ULONG resolved = EnvMemResolveHeap(heap);
  if (!EnvMemCheck(p, resolved)) return;
  PULONG header = HeaderOf(p);
  for (ULONG w = 0; w <= EnvMemWordMagic; ++w) header[w] = 0;
  RtlFreeHeap(g_defaultHeap, 0, header);
}

ULONG EnvMemRealloc(ULONG heap, PVOID p, ULONG oldSize, PVOID* newAddress, ULONG newSize, ULONG flags) {
  if (newSize != 0 && newSize <= ENV_MEM_MAX_SIZE && RoundUp(newSize) == RoundUp(oldSize)) {
    EnvMemCheck(p, EnvMemResolveHeap(heap));
    EnvMemSetGuards(p, newSize);
    *newAddress = p;
  } else {
    // A size above the limit has no rounded form: EnvMemAlloc refuses it.
    const ULONG rounded = newSize <= ENV_MEM_MAX_SIZE ? (ULONG)RoundUp(newSize) : newSize;
    PVOID block = EnvMemAlloc(heap, flags & ~ENV_MEM_ZERO, rounded);
    if (!block) {
      *newAddress = p;
      return 0;
    }
    *newAddress = block;
    std::memcpy(block, p, oldSize < newSize ? oldSize : newSize);
    EnvMemFree(heap, p);
  }
  if ((flags & ENV_MEM_ZERO) && oldSize < newSize) {
    std::memset((PUCHAR)*newAddress + oldSize, 0, newSize - oldSize);
  }
  return newSize;
}

ULONG EnvMemCompare(const VOID* a, const VOID* b, ULONG n) { return (ULONG)RtlCompareMemory(a, b, n); }

VOID EnvSwap32(PULONG out, ULONG in) {
  *out = ((in & 0xFFu) << 24) | ((in & 0xFF00u) << 8) | ((in >> 8) & 0xFF00u) | (in >> 24);
}

ULONG EnvMin(ULONG a, ULONG b) { return a < b ? a : b; }
ULONG EnvMax(ULONG a, ULONG b) { return a > b ? a : b; }
