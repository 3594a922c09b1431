// The C library's long-option parser (GNU getopt_long), a declared dependency of the native
// program, behind one call of the platform: the parser is run, not rewritten, its global state
// moves in and out of a record, and its diagnostics reach the caller with their exact wording
// instead of the host's standard error.
#pragma once

#include "platform/nt/ntdef.h"

// Most long options one call takes.
#define PLAT_GETOPT_MAX_LONG_OPTIONS 16

typedef struct _PLAT_LONG_OPTION {
  const char* Name;     // a null name ends the table
  int32_t HasArgument;  // 0 none, 1 required
  int32_t Value;        // returned when the option is found
} PLAT_LONG_OPTION;

typedef struct _PLAT_GETOPT_STATE {
  int32_t NextIndex;     // index of the next argument; 0 starts a fresh scan
  int32_t ReportErrors;  // 1: the parser reports its diagnostics
  int32_t BadOption;     // the last bad option character
  char* Argument;        // argument of the last option (inside argv), or null
} PLAT_GETOPT_STATE;

// Receives the diagnostics of one parser call as one text.
typedef void (*PLAT_GETOPT_REPORT)(void* context, const char* text);

// One parser call over argv (argc 8-bit arguments, permuted as the parser does) with the
// short-option string and the table. Returns the parser's result: an option's value, a short
// option character, '?' for an error, or -1 at the end; a table longer than
// PLAT_GETOPT_MAX_LONG_OPTIONS gives '?' at once. With ReportErrors set, the diagnostics go to
// report; when the platform cannot catch them, the parser reports none.
int32_t PlatGetoptLong(PLAT_GETOPT_STATE* state, int32_t argc, char** argv, const char* shortOptions,
                       const PLAT_LONG_OPTION* longOptions, PLAT_GETOPT_REPORT report, void* context);
