// Adapter between the program's UTF-16 argument vector and the C library's long-option parser.
#pragma once

#include "platform/nt/getopt.h"
#include "platform/nt/ntdef.h"

struct OptionState;

// An entry of the long-option table: name, 0 or 1 for no or a required argument, value.
typedef PLAT_LONG_OPTION OptionEntry;

// One parser call over argv (argc entries, UTF-16) with the short-option string and the
// table (ended by a null name). Returns the parser's result: the option's value, a short
// option character, '?' for an error, or -1 at the end. The state moves in and out of
// `state`; when the parser permutes the arguments, argv is permuted the same way. The
// parser's diagnostics go to the boot screen through MainPrintf. An allocation failure of
// the adapter returns '?' with nothing printed.
int32_t OptionsGetoptLong(OptionState* state, int32_t argc, WCHAR** argv, const char* shortOptions,
                          const OptionEntry* table);

// Ends a scan: releases the parser's 8-bit copies of the arguments. The next call starts a
// fresh scan.
void OptionsEndScan(OptionState* state);
