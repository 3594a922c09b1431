// The backup-set search of a rescue start: first volume files in the root folders of C: to Z:.
#pragma once

#include "platform/nt/ntdef.h"

// Set once a rescue disc's marker file was seen on any drive; kept for the whole run.
extern uint8_t RescueMarkerSeen;

// 0 with an owned copy of the chosen first volume file's Win32 path in *path, or 0xC0000001
// when the user ends the search with Esc.
NTSTATUS FindBackupSet(PUNICODE_STRING path);
