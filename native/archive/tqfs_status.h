// Engine status codes, the engine's last status and the texts of the codes.
#pragma once

#include "native/archive/tqfs_types.h"

// TQFS_STATUS_OK, TQFS_STATUS_NO_MEMORY, ...: one constant per engine code of the list.
#define TQFS_STATUS_CODE(name, code, text) inline constexpr TQFS_STATUS TQFS_STATUS_##name = code;
#define TQFS_STATUS_NOTE(name, code) inline constexpr TQFS_STATUS TQFS_STATUS_##name = code;
#define TQFS_STATUS_PASSED(code, text)
#include "native/archive/tqfs_status_list.h"
#undef TQFS_STATUS_CODE
#undef TQFS_STATUS_NOTE
#undef TQFS_STATUS_PASSED

// Size of the one static buffer that holds the latest status text.
#define TQFS_STATUS_TEXT_SIZE 4096u

// Sets the last status and returns the one it replaced.
TQFS_STATUS TQFSSwapLastStatus(TQFS_STATUS status);
// Sets the last status and returns it.
TQFS_STATUS TQFSSetLastStatus(TQFS_STATUS status);
TQFS_STATUS TQFSGetLastStatus(void);

// Text of a code with its severity prefix ("WARNING: ...", "ERROR: ..."), or the undefined-status
// text with the code. Points at the static buffer, overwritten by the next call.
const CHAR* TQFSStatusText(TQFS_STATUS status);

// Erases the progress line ("\r", 77 blanks, "\r") before a message is printed on it.
VOID TQFSClearProgressLine(void);
