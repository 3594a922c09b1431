#pragma once

#include "native/app/program_state.h"

// Restore mode, entered for a restore script and in rescue-disc mode; always leaves
// through the reboot ending.
[[noreturn]] void RunRestoreMode(EntryFrame* frame);
