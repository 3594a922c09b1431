// The two ways in which every run of the native program ends.
#pragma once

#include "native/app/program_state.h"

// Windows goes on starting: prompts when a script was loaded, deletes the script when its
// path was parsed, disconnects and ends the process with status 0. In rescue-disc mode it
// goes on with the reboot ending.
[[noreturn]] void ContinueEnding(const EntryFrame* frame);

// Deletes the script (guarded), prompts and asks for a reboot; if the reboot call returns,
// says so and reads keys for ever.
[[noreturn]] void RebootEnding(const EntryFrame* frame);

// Ends the process at once with status 0; nothing is closed or deleted.
[[noreturn]] void MainQuit(MainContext* context);
