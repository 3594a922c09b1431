// The archive written into volume files of at most 1 GiB on a hard-disk target.
#pragma once

#include "native/app/program_state.h"
#include "native/archive/tqfs_engine.h"

constexpr ULONG kMaxVolumeFileSize = 0x40000000;  // 1 GiB

// Writes the whole archive into BackupData.001.xbk (.fbk), BackupData.002.xbn (.fbn), ... on
// the target, locking and dismounting the other volumes once for an image job, after the first
// file exists. volumeFileName (520 characters) holds the first name on entry. Returns when
// the archive is complete, after removing the following files of the set whose first file it
// replaced; every failure takes the continue ending, and one after the first file was created
// first removes every file of this run (naming any it cannot) and says "Backup failed".
void WriteVolumeFiles(EntryFrame* frame, PTQFS_HANDLE engine, UCHAR* writeBuffer, WCHAR* volumeFileName);

// The name of volume file `number` (1, 2, ...) of this job.
void FormVolumeFileName(WCHAR* name, ULONG number);
