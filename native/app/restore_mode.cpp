#include "native/app/restore_mode.h"

#include "native/app/endings.h"

// The backup-set search, the mapping dialog and the engine restore are not in the
// program yet: a restore ends at once in the reboot.
void RunRestoreMode(EntryFrame* frame) { RebootEnding(frame); }
