/*
 * Ends the run either by letting Windows go on starting or by a reboot, with the prompts that fit
 * how the program was started. Both routes delete the script file, except when rescue mode turns
 * the continue ending into a reboot.
 */
#include "native/app/endings.h"

#include "native/app/main_guard.h"
#include "native/app/script_intake.h"
#include "native/env/env.h"
#include "platform/nt/ntpsapi.h"

namespace {

constexpr WCHAR kNoKey = 0xFFFF;

void DeleteScriptFile() {
  if (Context == nullptr || Context->ScriptPath == nullptr) return;
  WCHAR ntPath[kScriptNtPathChars];
  FormScriptNtPath(ntPath, Context->ScriptPath);
  // Windows refuses to delete a read-only file, so the attributes are replaced first. Neither
  // result is checked, and the ending goes on regardless.
  EnvFileSetAttributesW(ntPath, 0x80);
  EnvFileDeleteW(ntPath);
}

void DeleteScriptFileGuarded(void*) { DeleteScriptFile(); }

void WaitForKey() { EnvConsReadKey(nullptr, 0, FALSE); }

[[noreturn]] void RebootFromPrompt(const EntryFrame* frame) {
  EnvPrintf("\n\n");
  if (RescueMode || !frame->OnHardDisk) EnvPrintf("Please, remove disk from the CD/DVD drive\n");
  EnvPrintf("Press any key to reboot system\n");
  WaitForKey();
  NtShutdownSystem(ShutdownReboot);
  // Reached only when the shutdown call has returned without rebooting.
  EnvPrintf("Please, reboot manually.\n");
  for (;;) {
    // Without a keyboard the read returns at once; do not spin the processor meanwhile.
    if (EnvConsReadKey(nullptr, 0, FALSE) == kNoKey) EnvDelay(100);
  }
}

}  // namespace

void ContinueEnding(const EntryFrame* frame) {
  if (RescueMode) RebootFromPrompt(frame);
  if (frame->ScriptLoaded) {
    if (!frame->OnHardDisk) EnvPrintf("Please, remove disk from the recorder\n");
    EnvPrintf("Press any key to continue loading system\n");
    WaitForKey();
  }
  // A script whose path was parsed goes even when the run ended before reading it.
  DeleteScriptFile();
  // The keyboard is released only after the last prompt has read its key.
  EnvConsDisconnectKeyboard();
  EnvConsClose();
  EnvProcessTerminate(0);
}

void RebootEnding(const EntryFrame* frame) {
  // Guarded so that a fault while deleting is printed and the reboot prompt still follows.
  MainGuardedCall("EnvFileDeleteW", DeleteScriptFileGuarded, nullptr);
  RebootFromPrompt(frame);
}

void MainQuit(MainContext*) { EnvProcessTerminate(0); }
