#pragma once

#include "native/app/program_state.h"
#include "platform/nt/ntpsapi.h"

// The whole run of the native program, from the privileges to one of the endings.
[[noreturn]] void SorquentMain(PPEB peb);

// The run's start time as "2006.03.03 18:50:46" followed by CR and LF.
void FormatStartTimeText(const EnvTimeFields& time, char (&out)[kStartTimeTextBytes]);

// TargetIndex of a target argument: its letter's index when it is exactly a drive letter
// and a colon, else -1.
int32_t TargetIndexOf(const WCHAR* target);
