// Disc recording: backup discs for a recorder target, and the rescue disc before a hard-disk
// backup.
#pragma once

#include "native/app/program_state.h"
#include "native/archive/tqfs_engine.h"

constexpr ULONG kLayoutBufferSize = 2048;
constexpr ULONG kVolumeNameChars = 520;

// Records every disc of a backup (engine given) or the rescue disc (rescue TRUE, no engine).
// 0xC0000120 when the user aborted or recording failed; any other value when the last disc
// was finished.
NTSTATUS RecordDiscs(MainContext* context, HANDLE recorder, PTQFS_HANDLE engine, const char* kindWord,
                     UCHAR* layoutBuffer, UCHAR* writeBuffer, WCHAR* volumeFileName, char* volumeFileNameAnsi,
                     BOOLEAN rescue);
