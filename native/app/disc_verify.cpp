// Whether a recorded disc is read back, and the read-back itself.
#include "native/app/disc_internal.h"
#include "native/env/env.h"

DiscVerifyMode VerifyMode = DiscVerifyMode::Ask;

// Decides for one disc, but N and A also change VerifyMode, so later discs are no longer asked
// about. Esc leaves the mode at Ask and skips just this disc.
bool VerifyPrompt() {
  bool verify = false;
  if (VerifyMode == DiscVerifyMode::All) {
    verify = true;
  } else if (VerifyMode == DiscVerifyMode::Ask) {
    EnvPrintf("Backup is about to perform disk verification.\n");
    EnvPrintf("\n");
    EnvPrintf("Press Esc to skip verification for this disk.\n");
    EnvPrintf("N - to skip verification for all disks.\n");
    EnvPrintf("A - perform verify for all disks without confirmation.\n");
    EnvPrintf("any other key - continue with verification on this disk.\n");
    EnvPrintf("\n");
    const WCHAR key = EnvConsReadKey(nullptr, 0, FALSE);
    if (IsEsc(key)) {
      verify = false;
    } else if (IsLetter(key, 'N')) {
      VerifyMode = DiscVerifyMode::None;
    } else {
      if (IsLetter(key, 'A')) VerifyMode = DiscVerifyMode::All;
      verify = true;
    }
  }
  if (verify) {
    EnvPrintf("Starting verification, please wait....\n");
    EnvPrintf("\n");
  }
  return verify;
}

// Reads the disc in the same pieces in which it was written and compares each CRC with the one
// kept at writing, so no second copy of the image is needed. The contents of run.buffer are
// overwritten.
bool VerifyDisc(DiscRun& run, DiscImage& image) {
  EnvDelay(500);
  NtCdRec_Load(run.recorder);
  EnvDelay(1000);
  // Waits until the first piece can be read, for at most 20 tries. Running out of tries is not
  // reported here: the loop below reads that piece again and fails on it.
  for (int attempt = 0; attempt < 20; ++attempt) {
    ULONG bytes = kDiscPieceBytes;
    if (StatusSucceeded(NtCdRec_Read(run.recorder, run.buffer, kDiscPieceBytes, 0, 0, &bytes))) break;
    EnvDelay(2000);
  }
  LONG shown = -1;
  for (ULONG sector = 0; sector < image.sent; sector += kDiscPieceSectors) {
    // Counts the piece about to be read, so the last one shows 100: with 96 sectors sent the steps
    // are 33, 66 and 100. The 64-bit product keeps the multiplication by 100 from overflowing.
    const LONG percent = static_cast<LONG>((static_cast<ULONGLONG>(sector) + kDiscPieceSectors) * 100 / image.sent);
    if (percent != shown) {
      EnvPrintf("Verification progress: %d%%.\r", percent);
      shown = percent;
    }
    const ULONG left = image.sent - sector;
    const ULONG count = (left < kDiscPieceSectors ? left : kDiscPieceSectors) * CDFS_SECTOR_SIZE;
    // From sector 2097152 on the byte offset needs more than 32 bits, so it is computed wide and
    // passed in two halves.
    const ULONGLONG offset = static_cast<ULONGLONG>(sector) * CDFS_SECTOR_SIZE;
    ULONG bytes = count;
    const NTSTATUS status =
        NtCdRec_Read(run.recorder, run.buffer, count, static_cast<ULONG>(offset), static_cast<ULONG>(offset >> 32), &bytes);
    // What comes back must be what went out: a piece that differs fails like a read error.
    const ULONG piece = sector / kDiscPieceSectors;
    if (!StatusSucceeded(status) || bytes != count || piece >= image.pieceCapacity ||
        DiscCrc32(run.buffer, count) != image.pieceCrcs[piece]) {
      EnvPrintf("\nError: disk read error.\n");
      return false;
    }
  }
  EnvPrintf("Verification completed successfully\n");
  return true;
}
