// Guarded heap of the native side: every block carries a header and a
// trailer that are checked when the block is freed or resized, so a double
// free or an overrun stops the program at the debug trap.
#pragma once

#include "platform/nt/ntdef.h"

// The one heap selector any caller passes: the layer's default heap.
#define ENV_HEAP_DEFAULT 0xFFFFFFFFu

// Allocation flag: zero the user area (on resize, the grown part).
#define ENV_MEM_ZERO 0x20u

// Block layout: ten 32-bit header words in front of the user area, two
// guard words right after the user bytes, the whole rounded up to 64 + 48.
#define ENV_MEM_HEADER_SIZE   40u
#define ENV_MEM_OVERHEAD      48u
#define ENV_MEM_GRANULE       64u
#define ENV_MEM_MAGIC         0xFEDCBA98u
#define ENV_MEM_GUARD1        0x656E694Du
#define ENV_MEM_GUARD2        0x656E694Eu
// Largest size whose rounding still fits 32 bits.
#define ENV_MEM_MAX_SIZE      0xFFFFFFC0u

enum EnvMemHeaderWord : uint32_t {
  EnvMemWordHeap = 0,   // resolved selector (low 32 bits of the heap handle)
  EnvMemWordBlock = 1,  // low 32 bits of the platform block's address
  EnvMemWordSize = 2,   // the size the caller asked for
  EnvMemWordMagic = 7,
  EnvMemWordGuard1 = 8,
  EnvMemWordGuard2 = 9
};

// Null for size 0, for a size above ENV_MEM_MAX_SIZE, for a selector other
// than the default one, and when the platform has no memory.
PVOID EnvMemAlloc(ULONG heap, ULONG flags, ULONG size);
// Checks the block, clears header words 0 to 7 and returns it to the heap.
// A failed check raises the debug trap and leaves the block allocated.
VOID EnvMemFree(ULONG heap, PVOID p);
// Returns newSize, or 0 with *newAddress = p and the old block untouched.
ULONG EnvMemRealloc(ULONG heap, PVOID p, ULONG oldSize, PVOID* newAddress, ULONG newSize, ULONG flags);
// Block check of free and resize; heap is the resolved selector.
BOOLEAN EnvMemCheck(PVOID p, ULONG resolvedHeap);
// Writes the size word and the header and trailer guards.
VOID EnvMemSetGuards(PVOID p, ULONG size);
// Resolved selector of a heap selector (the default heap once it exists, else 0).
ULONG EnvMemResolveHeap(ULONG heap);
// The default heap's platform handle; null before the first allocation.
PVOID EnvMemDefaultHeap();

// Number of leading bytes that are equal, at most n.
ULONG EnvMemCompare(const VOID* a, const VOID* b, ULONG n);
// *out = in with its four bytes reversed.
VOID EnvSwap32(PULONG out, ULONG in);
ULONG EnvMin(ULONG a, ULONG b);
ULONG EnvMax(ULONG a, ULONG b);
