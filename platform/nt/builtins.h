// The compiler builtins the native side uses, in one place: a platform built with another
// compiler changes this header only.
#pragma once

#include <cstdint>

// A routine that reads memory the address sanitizer would call freed (the heap check reads
// the header of a block that may already be free: a double free is what it exists to catch).
#define PLAT_NO_ADDRESS_SANITIZE __attribute__((no_sanitize("address")))

// Index of the lowest set bit; value must not be 0.
inline uint32_t PlatCountTrailingZeros32(uint32_t value) { return static_cast<uint32_t>(__builtin_ctz(value)); }
inline uint32_t PlatCountTrailingZeros64(uint64_t value) { return static_cast<uint32_t>(__builtin_ctzll(value)); }

// a + b into *sum; true when the sum does not fit in 64 bits (then *sum holds it wrapped).
inline bool PlatAddOverflow64(int64_t a, int64_t b, int64_t* sum) { return __builtin_add_overflow(a, b, sum); }

// Four bytes at any address, alignment ignored, without sanitizer checks.
PLAT_NO_ADDRESS_SANITIZE inline uint32_t PlatLoad32Unchecked(const void* p) {
  uint32_t value;
  __builtin_memcpy(&value, p, sizeof value);
  return value;
}

// Ends the process at once: for a path the platform says never returns.
[[noreturn]] inline void PlatTrap() { __builtin_trap(); }
