#pragma once

#include "native/app/program_state.h"

// Backup mode, entered after the dispatch for opcodes 1 to 3; always leaves through the
// continue ending.
[[noreturn]] void RunBackupMode(EntryFrame* frame);
