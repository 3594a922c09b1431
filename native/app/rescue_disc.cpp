/*
 * Records a rescue disc when the run uses a hard disk and the script both asks for one and names a
 * recorder; otherwise it returns at once. A recorder that cannot be opened costs only the rescue
 * disc, since the user may still go on with the backup.
 */
#include "native/app/rescue_disc.h"

#include "native/app/disc_recording.h"
#include "native/app/endings.h"
#include "native/env/env.h"
#include "platform/cdrw/cdrw.h"

namespace {

bool RescueDiscAsked() {
  const ScrString& letter = ScriptOptions.ResqueDriveLetter;
  return ScriptOptions.CreateResque != 0 && letter.Buffer != nullptr && letter.Count != 0;
}

bool EscPressed() { return EnvConsReadKey(nullptr, 0, FALSE) == 0x1B; }

}  // namespace

void RecordRescueDisc(EntryFrame* frame, UCHAR* layoutBuffer, UCHAR* writeBuffer) {
  if (!frame->OnHardDisk || !RescueDiscAsked()) return;
  // Just the first character of the script's text counts: "E", "E:" and "E:\" all give the name
  // "E:".
  const WCHAR name[3] = {ScriptOptions.ResqueDriveLetter.Buffer[0], u':', 0};
  EnvPrintf("Preparing to recording rescue disk, please wait...\n");
  HANDLE recorder = nullptr;
  const NTSTATUS status = NtCdRec_OpenDeviceW(name, &recorder);
  if (status < 0) {
    EnvPrintf("Open device %S failed with status %#x\n", name, status);
    EnvPrintf("Cannot create rescue disk\n");
    EnvPrintf("Press Esc to abort backup or any key to continue\n");
    if (EscPressed()) ContinueEnding(frame);
    return;
  }
  RecordDiscs(Context, recorder, nullptr, "rescue files", layoutBuffer, writeBuffer, nullptr, nullptr, TRUE);
  NtCdRec_CloseDevice(recorder);
  EnvPrintf("Please, remove disk from the recorder\n");
  EnvPrintf("Press any key to continue or Esc to exit\n");
  if (EscPressed()) ContinueEnding(frame);
}
