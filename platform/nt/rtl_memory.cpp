// Memory comparison of the run-time library.
#include "platform/nt/ntrtl.h"

// Gives a length, not an ordering: "abcd" against "abxd" returns 2, and only a result of Length
// means equal.
SIZE_T NTAPI RtlCompareMemory(const VOID* Source1, const VOID* Source2, SIZE_T Length) {
  const UCHAR* a = static_cast<const UCHAR*>(Source1);
  const UCHAR* b = static_cast<const UCHAR*>(Source2);
  SIZE_T n = 0;
  while (n < Length && a[n] == b[n]) ++n;
  return n;
}
