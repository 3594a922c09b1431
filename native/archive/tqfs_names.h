// Names the engine forms: following volume files, NT paths and printable paths.
#pragma once

#include "native/archive/tqfs_types.h"

// Size of the static buffer of TQFSPrintablePath, terminator included.
#define TQFS_PRINTABLE_PATH_SIZE 4096u

// Replaces the owned string name, which holds the first volume's name, by the name of volume
// number (".%03li" and ".xbn"/".fbn" for 2 and up). Only the last path component changes.
// 0xCBCE0019 for an extension other than .fbk, .fbn, .xbk, .xbn; on failure name is unchanged.
TQFS_STATUS TQFSVolumeFileName(PUNICODE_STRING name, ULONG number);

// NT path of an object or volume name: the name itself when it begins with a backslash, else
// "\??\" and the name in the engine's one path buffer (valid until the next call). Null with the
// last status set on failure.
PCWSTR TQFSNtPath(PCUNICODE_STRING name);

// 8-bit text of a path for messages, without an "\??\" prefix, cut to the static buffer. Never null;
// valid until the next call.
const CHAR* TQFSPrintablePath(PCWSTR path);

// The name's last character is a backslash.
inline bool EndsWithBackslash(const UNICODE_STRING& s) { return s.Length >= 2 && s.Buffer[s.Length / 2 - 1] == u'\\'; }
