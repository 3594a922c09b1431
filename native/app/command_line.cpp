#include "native/app/command_line.h"

#include "native/env/env.h"

namespace {

bool IsSeparator(WCHAR c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// Fills the block's vector and text; false when the line is beyond the block's limits.
// A line that does not fit is refused as a whole rather than cut, so the program never
// acts on half an option.
bool SplitInto(const WCHAR* text, WCHAR** vector, WCHAR* out, uint32_t* count) {
  uint32_t used = 0;      // characters of argument text written, terminators included
  uint32_t args = 0;
  bool running = false;   // an argument is being copied
  bool quoting = false;
  for (const WCHAR* p = text; *p != 0; ++p) {
    WCHAR c = *p;
    if (!quoting && IsSeparator(c)) {
      if (running) {
        if (used >= kArgumentTextChars) return false;
        out[used++] = 0;
        running = false;
      }
      continue;
    }
    if (!running) {
      if (args + 1 >= kArgumentSlots) return false;
      vector[args++] = out + used;
      running = true;
    }
    if (c == u'"') {
      quoting = !quoting;  // quotes are never copied
      continue;
    }
    if (used >= kArgumentTextChars) return false;
    out[used++] = c;
  }
  if (running) {
    if (used >= kArgumentTextChars) return false;
    out[used++] = 0;
  }
  vector[args] = nullptr;
  *count = args;
  return true;
}

}  // namespace

WCHAR** SplitCommandLine(const WCHAR* text, int32_t* count) {
  *count = 0;
  if (text == nullptr) return nullptr;
  auto* block = static_cast<uint8_t*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kArgumentBlockBytes));
  if (block == nullptr) return nullptr;
  WCHAR** vector = reinterpret_cast<WCHAR**>(block);
  WCHAR* out = reinterpret_cast<WCHAR*>(block + kArgumentSlots * sizeof(WCHAR*));
  uint32_t args = 0;
  if (!SplitInto(text, vector, out, &args)) {
    EnvMemFree(ENV_HEAP_DEFAULT, block);
    *count = -1;
    return nullptr;
  }
  *count = static_cast<int32_t>(args);
  return vector;
}
