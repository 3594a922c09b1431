// The host C library's getopt_long for native programs: its diagnostics, which it writes to
// stderr, are caught in a memory stream for the duration of the call.
#include "platform/nt/getopt.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

int32_t PlatGetoptLong(PLAT_GETOPT_STATE* state, int32_t argc, char** argv, const char* shortOptions,
                       const PLAT_LONG_OPTION* longOptions, PLAT_GETOPT_REPORT report, void* context) {
  struct option table[PLAT_GETOPT_MAX_LONG_OPTIONS + 1] = {};
  for (int n = 0; longOptions[n].Name != nullptr; ++n) {
    if (n == PLAT_GETOPT_MAX_LONG_OPTIONS) return '?';
    table[n].name = longOptions[n].Name;
    table[n].has_arg = longOptions[n].HasArgument ? required_argument : no_argument;
    table[n].flag = nullptr;
    table[n].val = longOptions[n].Value;
  }

  // The parser's own globals carry the state between calls; glibc starts a fresh scan,
  // internal state included, when optind is 0.
  optind = state->NextIndex;
  opterr = state->ReportErrors;
  optopt = state->BadOption;
  optarg = nullptr;

  char* captured = nullptr;
  size_t capturedSize = 0;
  FILE* sink = state->ReportErrors && report != nullptr ? open_memstream(&captured, &capturedSize) : nullptr;
  FILE* savedStderr = stderr;
  if (sink != nullptr) {
    stderr = sink;
  } else {
    opterr = 0;  // never let the parser write to the host's terminal
  }
  const int result = getopt_long(argc, argv, shortOptions, table, nullptr);
  if (sink != nullptr) {
    stderr = savedStderr;
    fclose(sink);
    if (captured != nullptr && capturedSize != 0) report(context, captured);
    free(captured);
  }

  state->NextIndex = optind;
  state->BadOption = optopt;
  state->Argument = optarg;
  return result;
}
