// Heaps over the host allocator. Each block carries its size in a 16-byte
// prefix so that RtlSizeHeap and in-place checks work.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ntsim/kernel/kernel.h"

namespace {

constexpr size_t kPrefix = 16;
constexpr uint32_t kHeapMagic = 0x5A484550u;  // marks our heap records

struct HeapRecord {
  uint32_t magic = kHeapMagic;
  ULONG flags = 0;
};

size_t& SizeOf(void* user) { return *reinterpret_cast<size_t*>(static_cast<char*>(user) - kPrefix); }

bool IsHeap(PVOID heap) { return heap && static_cast<HeapRecord*>(heap)->magic == kHeapMagic; }

// An `alloc` fault rule makes this allocation (or growth) fail. The heap is on every hot
// path, so a machine without rules costs one emptiness test.
bool AllocationFails(SIZE_T size) {
  ntsim::Machine* m = ntsim::kernel::M();
  if (m == nullptr || m->Faults().empty()) return false;
  static const std::string kAnyPath = "*";
  if (!m->CheckFault(ntsim::FaultOp::Alloc, kAnyPath).hit) return false;
  ntsim::kernel::LogEvent("alloc", "fail size=" + ntsim::kernel::HexN(size));
  return true;
}

}  // namespace

PVOID NTAPI RtlCreateHeap(ULONG Flags, PVOID HeapBase, SIZE_T, SIZE_T, PVOID, PVOID) {
  if (HeapBase) return nullptr;  // heaps over caller memory are not offered
  auto* heap = new (std::nothrow) HeapRecord;
  if (heap) heap->flags = Flags;
  return heap;
}

PVOID NTAPI RtlDestroyHeap(PVOID HeapHandle) {
  // Blocks of a destroyed heap are not tracked; they stay with the host allocator.
  if (!IsHeap(HeapHandle)) return HeapHandle;
  auto* heap = static_cast<HeapRecord*>(HeapHandle);
  heap->magic = 0;
  delete heap;
  return nullptr;
}

PVOID NTAPI RtlAllocateHeap(PVOID HeapHandle, ULONG Flags, SIZE_T Size) {
  if (!IsHeap(HeapHandle)) return nullptr;
  if (Size > SIZE_MAX - kPrefix) return nullptr;
  if (AllocationFails(Size)) return nullptr;
  void* raw = (Flags & HEAP_ZERO_MEMORY) ? std::calloc(1, Size + kPrefix) : std::malloc(Size + kPrefix);
  if (!raw) return nullptr;
  void* user = static_cast<char*>(raw) + kPrefix;
  SizeOf(user) = Size;
  return user;
}

BOOLEAN NTAPI RtlFreeHeap(PVOID HeapHandle, ULONG, PVOID BaseAddress) {
  if (!IsHeap(HeapHandle)) return FALSE;
  if (!BaseAddress) return TRUE;
  std::free(static_cast<char*>(BaseAddress) - kPrefix);
  return TRUE;
}

PVOID NTAPI RtlReAllocateHeap(PVOID HeapHandle, ULONG Flags, PVOID BaseAddress, SIZE_T Size) {
  if (!IsHeap(HeapHandle) || !BaseAddress) return nullptr;
  if (Size > SIZE_MAX - kPrefix) return nullptr;
  size_t old = SizeOf(BaseAddress);
  if (Size > old && AllocationFails(Size)) return nullptr;
  if (Size > old && (Flags & HEAP_REALLOC_IN_PLACE_ONLY)) return nullptr;
  if (Size <= old && (Flags & HEAP_REALLOC_IN_PLACE_ONLY)) {
    SizeOf(BaseAddress) = Size;
    return BaseAddress;
  }
  void* raw = std::realloc(static_cast<char*>(BaseAddress) - kPrefix, Size + kPrefix);
  if (!raw) return nullptr;
  void* user = static_cast<char*>(raw) + kPrefix;
  SizeOf(user) = Size;
  if ((Flags & HEAP_ZERO_MEMORY) && Size > old) std::memset(static_cast<char*>(user) + old, 0, Size - old);
  return user;
}

SIZE_T NTAPI RtlSizeHeap(PVOID HeapHandle, ULONG, PVOID BaseAddress) {
  if (!IsHeap(HeapHandle) || !BaseAddress) return static_cast<SIZE_T>(-1);
  return SizeOf(BaseAddress);
}
