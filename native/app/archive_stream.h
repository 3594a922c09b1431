// The archive-stream callback: archive bytes pulled from the engine, for the hard-disk
// volume loop directly and for the disc image generator as a callback file.
#pragma once

#include "native/archive/tqfs_types.h"
#include "native/cdfs/cdfs_gen.h"

constexpr ULONG kArchivePieceSize = 0x10000;  // 64 KiB

// Set with ArchiveFinished when the archive ended with an engine failure or a fault in the
// engine's read, rather than with its last byte: the set written is not a whole archive.
extern uint8_t ArchiveFailed;

// A CdfsReadCallback whose context is the engine handle. A call without a buffer is the opening
// of a callback file: an offset of all ones first switches the engine to its next volume, then
// the length becomes the volume's maximum size. A read call fills the whole length (zeros after
// the bytes produced) and returns TRUE, or returns FALSE when no bytes came: the volume is full,
// or the archive is finished (ArchiveFinished).
BOOLEAN ArchiveStreamRead(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length);

// The result of a volume call of the engine (TQFSNextVolume, TQFSSetMaxFileSize). notYet: the
// engine has not reported the current volume full, so "invalid operation" only means that no next
// volume is waiting yet (the read that reports it full is retried). Any other failure ends the
// archive as failed (ArchiveFinished, ArchiveFailed) with the status text shown; false then.
bool ArchiveVolumeCall(TQFS_STATUS status, bool notYet);
