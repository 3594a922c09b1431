// The command-line options of the native program.
#pragma once

#include "native/app/options_getopt.h"
#include "platform/nt/ntdef.h"

struct MainContext;

constexpr int32_t kOptQuit = 1;              // ? and h
constexpr int32_t kOptHelp = 0x1000;
constexpr int32_t kOptBootCd = 0x2000;
constexpr int32_t kOptErase = 0x1005;        // b
constexpr int32_t kOptQuietErase = 0x100D;   // qb
constexpr int32_t kOptSpeed = 0x2010;
constexpr int32_t kOptWriteIso = 0x2004;
constexpr int32_t kOptReadIso = 0x2005;
constexpr int32_t kOptWriteFiles = 0x2006;
constexpr int32_t kOptCloseLastTrack = 0x1008;
constexpr int32_t kOptCloseLastSession = 0x1009;
constexpr int32_t kOptVolumeId = 0x2020;

extern const char kShortOptions[];
extern const OptionEntry kOptionTable[];

// Resets the parser state for a fresh scan (next index 0, diagnostics on).
void ResetOptionState(MainContext* context);

// Parses the options into the context while count is above 1. False as soon as the parser
// returns anything the table does not handle; true at the end of the options. help, h and
// ? end the process at once (MainQuit). Options take effect in their order.
bool MainParseOptions(MainContext* context, int32_t count, WCHAR** vector);

// After a complete parse: the first argument after the program name that is not an
// option (permutation moved it to the parser's next index); null when there is none.
WCHAR* FirstNonOption(const MainContext* context, int32_t count, WCHAR** vector);
