// RecordDiscs: disc after disc, media check, image, writing, and the last disc's finish or
// the next disc's preparation.
#include "native/app/disc_recording.h"

#include "native/app/archive_stream.h"
#include "native/app/disc_internal.h"
#include "native/env/env.h"
#include "platform/nt/ntstatus.h"

ULONG DiscNumber = 1;

namespace {

// Every sector sent must have been written whole and the disc closed, whatever the
// verification mode (a failed close was shown when it failed).
bool AllRecorded(const DiscImage& image) {
  if (image.sent != image.completed) {
    EnvPrintf("Error: not all sectors had been recorded.\n");
    return false;
  }
  return image.finished;
}

void ReleaseTray(const DiscRun& run) {
  NtCdRec_TrayLock(run.recorder, 0);
  NtCdRec_ResetDriver(run.recorder);
}

NTSTATUS FinishLastDisc(DiscRun& run, DiscImage& image) {
  NTSTATUS result = STATUS_CANCELLED;
  if (!AllRecorded(image)) {
    ReleaseTray(run);
    NtCdRec_Eject(run.recorder);
  } else if (!run.rescue && ArchiveFailed) {
    // The engine stopped before the end of the archive: the set on the discs is not whole.
    ReleaseTray(run);
    NtCdRec_Eject(run.recorder);
    EnvPrintf("Backup failed\n");
  } else {
    const bool verify = run.rescue || VerifyPrompt();
    if (verify) EnvPrintf("Please wait until disk is ejected and loaded back for verification...\n\n");
    ReleaseTray(run);
    NtCdRec_Eject(run.recorder);
    if (!verify || VerifyDisc(run, image)) {
      EnvPrintf(run.rescue ? "Rescue disk creation completed\n" : "Backup completed\n");
      result = STATUS_SUCCESS;
    }
  }
  ReleaseDiscImage(image);
  return result;
}

// False when the disc just written failed; the image is released either way.
bool PrepareNextDisc(DiscRun& run, DiscImage& image) {
  // A volume not waiting yet is started by the next disc's first read, as a new disc's.
  bool ok = ArchiveVolumeCall(TQFSNextVolume(run.engine, TRUE), true);
  ++run.labelNumber;
  ok = ok && AllRecorded(image);
  if (ok) {
    ReleaseTray(run);
    if (VerifyPrompt()) {
      EnvPrintf("Please wait until disk is ejected and loaded back for verification...\n\n");
      NtCdRec_Eject(run.recorder);
      ok = VerifyDisc(run, image);
    }
  }
  if (ok) EnvPrintf("Please, insert next disk (CD %d)\n", DiscNumber);
  ReleaseDiscImage(image);
  if (!ok) return false;
  NtCdRec_Eject(run.recorder);
  EnvPrintf("Change disk and press any key when ready\n");
  EnvConsReadKey(nullptr, 0, FALSE);
  return true;
}

}  // namespace

NTSTATUS RecordDiscs(MainContext* context, HANDLE recorder, PTQFS_HANDLE engine, const char* kindWord,
                     UCHAR* layoutBuffer, UCHAR* writeBuffer, WCHAR* volumeFileName, char* volumeFileNameAnsi,
                     BOOLEAN rescue) {
  DiscRun run = {};
  run.context = context;
  run.recorder = recorder;
  run.engine = engine;
  run.kindWord = kindWord;
  run.layout = layoutBuffer;
  run.buffer = writeBuffer;
  run.volumeName = volumeFileName;
  run.nameBuffer = volumeFileNameAnsi;
  run.rescue = rescue != FALSE;
  run.taskText = run.rescue ? "creating rescue disk" : "backup";
  run.labelNumber = 1;
  if (run.rescue) {
    EnvPrintf("Ready to create rescue disk.\n");
    EnvPrintf("Press Esc to skip recording rescue disk or any other key to continue\n");
    if (IsEsc(EnvConsReadKey(nullptr, 0, FALSE))) return STATUS_CANCELLED;
  }
  bool refused = false;
  for (;;) {
    if (!LoadUsableDisc(run, refused)) return STATUS_CANCELLED;
    refused = false;
    DiscImage image;
    const DiscImageResult built = BuildDiscImage(run, image);
    if (built == DiscImageResult::Aborted) return STATUS_CANCELLED;
    if (built == DiscImageResult::TooSmall) {
      refused = true;
      continue;
    }
    WriteDisc(run, image);
    run.filesSoFar += image.volumeCount;
    if (ArchiveFinished || run.rescue) return FinishLastDisc(run, image);
    if (!PrepareNextDisc(run, image)) return STATUS_CANCELLED;
  }
}
