// The long-option parser of the GNU C library (getopt_long) is a declared dependency of the
// native program: it is installed and called here, not rewritten. This adapter is therefore
// the one file in native/ that includes host headers: <getopt.h> for the parser and
// <stdio.h>/<stdlib.h> to catch the parser's own diagnostics, so they keep its exact wording
// and reach the boot screen through MainPrintf instead of the host's standard error.
#include "native/app/options_getopt.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

#include "native/app/main_print.h"
#include "native/app/program_state.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"

namespace {

constexpr int kMaxLongOptions = 16;

uint32_t WideLength(const WCHAR* s) {
  uint32_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Makes the parser's 8-bit copies of a fresh scan's arguments: one block holding the vector
// handed to the parser (which permutes it), the vector as it was, the UTF-16 vector as it
// was, and the text. Each UTF-16 unit becomes exactly one byte, so an offset inside an 8-bit
// copy is the same offset inside its UTF-16 original.
bool ConvertArguments(OptionState* state, int32_t argc, WCHAR** argv) {
  if (state->Converted != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, state->Converted);
  state->Converted = nullptr;
  state->Original = nullptr;
  uint64_t bytes = 3ull * (static_cast<uint64_t>(argc) + 1) * sizeof(void*);
  for (int32_t i = 0; i < argc; ++i) bytes += WideLength(argv[i]) + 1ull;
  if (bytes > 0xFFFFFFFFull) return false;
  auto* block = static_cast<uint8_t*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, static_cast<uint32_t>(bytes)));
  if (block == nullptr) return false;
  char** converted = reinterpret_cast<char**>(block);
  char** convertedOriginal = converted + argc + 1;
  WCHAR** original = reinterpret_cast<WCHAR**>(convertedOriginal + argc + 1);
  char* text = reinterpret_cast<char*>(original + argc + 1);
  for (int32_t i = 0; i < argc; ++i) {
    converted[i] = convertedOriginal[i] = text;
    original[i] = argv[i];
    for (const WCHAR* w = argv[i]; *w != 0; ++w) *text++ = static_cast<char>(PlatWideToAnsi(*w));
    *text++ = 0;
  }
  state->Converted = converted;
  state->Original = original;
  return true;
}

char** ConvertedOriginal(const OptionState* state, int32_t argc) {
  return state->Converted + argc + 1;
}

// The UTF-16 twin of a pointer into the 8-bit copies; null when it points elsewhere.
WCHAR* WideTwin(const OptionState* state, int32_t argc, const char* p) {
  if (p == nullptr) return nullptr;
  char** before = ConvertedOriginal(state, argc);
  for (int32_t i = 0; i < argc; ++i) {
    const char* start = before[i];
    const char* end = start + WideLength(state->Original[i]);
    if (p >= start && p <= end) return state->Original[i] + (p - start);
  }
  return nullptr;
}

// The parser moves non-options behind the options in its own vector: move the UTF-16
// vector the same way, so that after the scan argv[NextIndex] is the first non-option.
void MirrorPermutation(const OptionState* state, int32_t argc, WCHAR** argv) {
  char** before = ConvertedOriginal(state, argc);
  for (int32_t i = 0; i < argc; ++i) {
    for (int32_t j = 0; j < argc; ++j) {
      if (state->Converted[i] == before[j]) {
        argv[i] = state->Original[j];
        break;
      }
    }
  }
}

}  // namespace

int32_t OptionsGetoptLong(OptionState* state, int32_t argc, WCHAR** argv, const char* shortOptions,
                          const OptionEntry* table) {
  struct option longOptions[kMaxLongOptions + 1] = {};
  int n = 0;
  for (; table[n].Name != nullptr; ++n) {
    if (n == kMaxLongOptions) return '?';
    longOptions[n].name = table[n].Name;
    longOptions[n].has_arg = table[n].HasArgument ? required_argument : no_argument;
    longOptions[n].flag = nullptr;
    longOptions[n].val = table[n].Value;
  }
  if (state->NextIndex == 0 || state->Converted == nullptr) {
    // Without its copies the parser cannot go on with an old scan: start afresh.
    state->NextIndex = 0;
    if (!ConvertArguments(state, argc, argv)) return '?';
  }

  // The parser's own globals carry the state between calls; glibc starts a fresh scan,
  // internal state included, when optind is 0.
  optind = state->NextIndex;
  opterr = state->ReportErrors;
  optopt = state->BadOption;
  optarg = nullptr;

  char* captured = nullptr;
  size_t capturedSize = 0;
  FILE* sink = state->ReportErrors ? open_memstream(&captured, &capturedSize) : nullptr;
  FILE* savedStderr = stderr;
  if (sink != nullptr) {
    stderr = sink;
  } else {
    opterr = 0;  // never let the parser write to the host's terminal
  }
  int result = getopt_long(argc, state->Converted, shortOptions, longOptions, nullptr);
  if (sink != nullptr) {
    stderr = savedStderr;
    fclose(sink);
    if (captured != nullptr && capturedSize != 0) MainPrintf("%s", captured);
    free(captured);
  }

  state->NextIndex = optind;
  state->BadOption = optopt;
  state->Argument = WideTwin(state, argc, optarg);
  MirrorPermutation(state, argc, argv);
  return result;
}

void OptionsEndScan(OptionState* state) {
  if (state->Converted != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, state->Converted);
  state->Converted = nullptr;
  state->Original = nullptr;
}
