// The libFuzzer entry of one harness (ZEL_FUZZ_HARNESS names it).
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ZEL_FUZZ_HARNESS(data, size); }
