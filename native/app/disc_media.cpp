// The media check: a usable disc in the recorder, with the no-media, change and erase prompts.
#include "native/app/disc_internal.h"
#include "native/env/env.h"

namespace {

// A disc with none of these bits set is refused as not writable before its contents are looked at.
constexpr UCHAR kWritableBits = NTCDREC_MEDIA_WRITE_ONCE | NTCDREC_MEDIA_REWRITABLE | NTCDREC_MEDIA_OVERWRITABLE;

ULONG Get32(const UCHAR* p) { return (ULONG)p[0] | ((ULONG)p[1] << 8) | ((ULONG)p[2] << 16) | ((ULONG)p[3] << 24); }

bool Rewritable(const DiscRun& run) { return (run.media[NTCDREC_MEDIA_FLAGS] & NTCDREC_MEDIA_REWRITABLE) != 0; }

// Only the first disc of a run may be erased or overwritten without asking: a later one of
// the same set put back by mistake must never be.
bool FirstOfRun() { return DiscNumber == 1; }

// A failed erase is only reported, because the caller tests the disc with Empty afterwards and
// prompts again if it still holds data.
void Erase(DiscRun& run) {
  EnvPrintf("Erasing media, please wait...\n");
  NTSTATUS status = NtCdRec_Erase(run.recorder, 4, 0);
  if (!StatusSucceeded(status)) EnvPrintf("Erasing media failed with status %#x\n", status);
  // Empty and BuildDiscImage's capacity check both read run.layout, which still describes the disc
  // as it was before the erase.
  status = NtCdRec_GetDiskLayout(run.recorder, run.layout, run.media, NTCDREC_LAYOUT_SIZE);
  if (!StatusSucceeded(status)) EnvDbgPrint("GetDiskLayout after erase: %#x\n", status);
}

// On the run's first disc, an overwritable medium not marked unformatted passes even with data on
// it. With DiscNumber at 2 or more the same disc must show zero recorded sectors and both low
// status bits clear.
bool Empty(const DiscRun& run) {
  const bool overwritable = run.media[NTCDREC_MEDIA_IN_PLACE] == 1 || run.media[NTCDREC_MEDIA_KIND] == 9;
  if (overwritable && run.media[NTCDREC_MEDIA_UNFORMATTED] != 1 && FirstOfRun()) return true;
  return Get32(run.layout + NTCDREC_LAYOUT_RECORDED) == 0 && (run.layout[NTCDREC_LAYOUT_STATUS] & 3) == 0;
}

void ChangeDisc(const DiscRun& run) {
  NtCdRec_Eject(run.recorder);
  EnvPrintf("Change disk and press any key when ready\n");
  EnvConsReadKey(nullptr, 0, FALSE);
}

enum class Answer { Abort, Erase, Change };

Answer ChangePrompt(const DiscRun& run) {
  EnvPrintf("Esc - abort %s, any other key - change media\n", run.taskText);
  return IsEsc(EnvConsReadKey(nullptr, 0, FALSE)) ? Answer::Abort : Answer::Change;
}

Answer ErasePrompt(const DiscRun& run) {
  EnvPrintf("Esc - abort %s\nE - erase media, any other key - change media\n", run.taskText);
  const WCHAR key = EnvConsReadKey(nullptr, 0, FALSE);
  if (IsEsc(key)) return Answer::Abort;
  return IsLetter(key, 'E') ? Answer::Erase : Answer::Change;
}

Answer RefusalPrompt(const DiscRun& run) { return Rewritable(run) ? ErasePrompt(run) : ChangePrompt(run); }

// A disc in the tray with its media record and layout read; false when the user aborted.
bool DiscPresent(DiscRun& run) {
  for (;;) {
    UCHAR control[24] = {};
    ULONG returned = 0;
    // The result is ignored; whether a disc is present is decided by the layout read below.
    NtCdRec_DeviceControl(run.recorder, NTCDREC_CHECK_VERIFY, control, sizeof control, control, sizeof control, &returned);
    NtCdRec_GetMediaType(run.recorder, run.media);
    WCHAR name[128] = {};
    if (!StatusSucceeded(NtCdRec_GetMediaTypeStrW(run.recorder, run.media, name, 128))) name[0] = 0;
    const NTSTATUS status = NtCdRec_GetDiskLayout(run.recorder, run.layout, run.media, NTCDREC_LAYOUT_SIZE);
    const UCHAR medium = run.layout[NTCDREC_LAYOUT_MEDIUM];
    // A layout read that succeeds can still report medium 0x70 or 0x71, and both are handled as no
    // disc.
    if (StatusSucceeded(status) && medium != 0x70 && medium != 0x71) {
      EnvPrintf("Media type %S\n", name);
      return true;
    }
    NtCdRec_Eject(run.recorder);
    if (run.rescue)
      EnvPrintf("No media in device.\nPress Esc to abort creating rescue disk or any other key to retry\n");
    else
      EnvPrintf("No media in device. Press Esc to abort or any other key to retry\n");
    if (IsEsc(EnvConsReadKey(nullptr, 0, FALSE))) return false;
  }
}

}  // namespace

bool LoadUsableDisc(DiscRun& run, bool afterRefusal) {
  // True when the disc in the tray has just been erased: the next pass then skips detection and
  // the automatic erase and goes straight to Empty.
  bool checkEmpty = false;
  if (afterRefusal) {
    switch (RefusalPrompt(run)) {
      case Answer::Abort: return false;
      case Answer::Erase: Erase(run); checkEmpty = true; break;
      case Answer::Change: ChangeDisc(run); break;
    }
  }
  for (;;) {
    if (!checkEmpty) {
      if (!DiscPresent(run)) return false;
      if ((run.media[NTCDREC_MEDIA_FLAGS] & kWritableBits) == 0) {
        EnvPrintf("The media is not writable.\n");
        if (ChangePrompt(run) == Answer::Abort) return false;
        ChangeDisc(run);
        continue;
      }
      // Erases without a prompt, so it needs the EraseRewritable option as well as the first disc;
      // the context may be null.
      if (Rewritable(run) && run.context != nullptr && run.context->EraseRewritable && FirstOfRun()) Erase(run);
    }
    // Cleared on each pass, so a disc put in after a change goes through the full check.
    checkEmpty = false;
    if (Empty(run)) return true;
    EnvPrintf("The media is not writable or not empty.\n");
    switch (RefusalPrompt(run)) {
      case Answer::Abort: return false;
      // If the erase did not help, the next pass finds the disc not empty and shows this prompt
      // again, so the loop ends only with a usable disc or Esc.
      case Answer::Erase: Erase(run); checkEmpty = true; break;
      case Answer::Change: ChangeDisc(run); break;
    }
  }
}
