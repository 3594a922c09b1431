/*
 * Parses the command line into the MainContext. ResetOptionState must run before the scan,
 * MainParseOptions then takes the options one by one, and FirstNonOption uses the index at which
 * that scan stopped.
 */
#include "native/app/options.h"

#include "native/app/endings.h"
#include "native/app/program_state.h"

const char kShortOptions[] = "V";

// Each entry holds a name, whether an argument follows, and the code ParseAll switches on. The
// null name ends the table.
const OptionEntry kOptionTable[] = {
    {"?", 0, kOptQuit},
    {"h", 0, kOptQuit},
    {"help", 0, kOptHelp},
    {"bc", 1, kOptBootCd},
    {"b", 0, kOptErase},
    {"qb", 0, kOptQuietErase},
    {"speed", 1, kOptSpeed},
    {"write_iso", 1, kOptWriteIso},
    {"read_iso", 1, kOptReadIso},
    {"write_files", 1, kOptWriteFiles},
    {"close_last_track", 0, kOptCloseLastTrack},
    {"close_last_ses", 0, kOptCloseLastSession},
    {"vid", 1, kOptVolumeId},
    {nullptr, 0, 0},
};

void ResetOptionState(MainContext* context) {
  context->Options.Argument = nullptr;
  context->Options.NextIndex = 0;
  context->Options.ReportErrors = 1;
  context->Options.BadOption = 0;
}

namespace {

bool ParseAll(MainContext* context, int32_t count, WCHAR** vector) {
  // The count does not change in the loop, so this only tests whether anything follows the first
  // element; the returns end the scan.
  while (count > 1) {
    int32_t value = OptionsGetoptLong(&context->Options, count, vector, kShortOptions, kOptionTable);
    switch (value) {
      case -1:
        return true;
      case kOptQuit:
      case kOptHelp:
        MainQuit(context);
        return false;  // not reached
      case kOptErase:
      case kOptQuietErase:
        // Both erase options have the same effect.
        context->EraseRewritable = 1;
        break;
      case kOptWriteFiles:
        if (context->Options.Argument == nullptr) return false;
        // A repeated write_files replaces the earlier path.
        context->ScriptPath = context->Options.Argument;
        context->ScriptGiven = 1;
        break;
      case kOptWriteIso:
      case kOptReadIso:
      case kOptCloseLastTrack:
      case kOptCloseLastSession:
      case kOptVolumeId:
        break;  // accepted for compatibility, no effect
      default:
        return false;  // bc, speed, V, and every parser error
    }
  }
  return true;
}

}  // namespace

bool MainParseOptions(MainContext* context, int32_t count, WCHAR** vector) {
  bool parsed = ParseAll(context, count, vector);
  // Called here because ParseAll returns from several places, so the scan is closed after failures
  // too.
  OptionsEndScan(&context->Options);
  return parsed;
}

WCHAR* FirstNonOption(const MainContext* context, int32_t count, WCHAR** vector) {
  int32_t next = context->Options.NextIndex;
  // An index of 0 means nothing was scanned, and one at count means no argument is left. With a
  // count of 3 and an index of 2 the result is vector[2].
  if (count <= 1 || next <= 0 || next >= count) return nullptr;
  return vector[next];
}
