#pragma once

#include "native/app/program_state.h"

// Reads the loaded script's opcode, parameters and options or restore header, and runs
// backup mode or restore mode; a script that cannot be read takes the continue ending.
[[noreturn]] void DispatchScript(EntryFrame* frame);
