// Adapter between the program's UTF-16 argument vector and the C library's long-option parser
// (getopt_long, a declared dependency of the native program, called through the platform).
#include "native/app/options_getopt.h"

#include "native/app/main_print.h"
#include "native/app/program_state.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"
#include "platform/nt/getopt.h"

namespace {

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

// The parser's diagnostics keep its exact wording and reach the boot screen.
void PrintDiagnostics(void*, const char* text) { MainPrintf("%s", text); }

}  // namespace

int32_t OptionsGetoptLong(OptionState* state, int32_t argc, WCHAR** argv, const char* shortOptions,
                          const OptionEntry* table) {
  if (state->NextIndex == 0 || state->Converted == nullptr) {
    // Without its copies the parser cannot go on with an old scan: start afresh.
    state->NextIndex = 0;
    if (!ConvertArguments(state, argc, argv)) return '?';
  }

  PLAT_GETOPT_STATE parser = {state->NextIndex, state->ReportErrors, state->BadOption, nullptr};
  const int32_t result =
      PlatGetoptLong(&parser, argc, state->Converted, shortOptions, table, PrintDiagnostics, nullptr);
  state->NextIndex = parser.NextIndex;
  state->BadOption = parser.BadOption;
  state->Argument = WideTwin(state, argc, parser.Argument);
  MirrorPermutation(state, argc, argv);
  return result;
}

void OptionsEndScan(OptionState* state) {
  if (state->Converted != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, state->Converted);
  state->Converted = nullptr;
  state->Original = nullptr;
}
