#include "native/app/startup.h"

#include "native/app/boot_execute.h"
#include "native/app/command_line.h"
#include "native/app/dispatch.h"
#include "native/app/drive_letter.h"
#include "native/app/endings.h"
#include "native/app/options.h"
#include "native/app/privileges.h"
#include "native/app/program_state.h"
#include "native/app/restore_mode.h"
#include "native/app/script_intake.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"

namespace {

// The process's own command line as a zero-terminated copy (its counted string need not be
// terminated); null when it cannot be had.
WCHAR* OwnCommandLine(PPEB peb) {
  const UNICODE_STRING* line = nullptr;
  if (peb != nullptr && peb->ProcessParameters != nullptr) line = &peb->ProcessParameters->CommandLine;
  uint32_t chars = (line != nullptr && line->Buffer != nullptr) ? line->Length / sizeof(WCHAR) : 0;
  auto* copy = static_cast<WCHAR*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, (chars + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  for (uint32_t i = 0; i < chars; ++i) copy[i] = line->Buffer[i];
  return copy;
}

}  // namespace

void FormatStartTimeText(const EnvTimeFields& time, char (&out)[kStartTimeTextBytes]) {
  if (_snprintf(out, kStartTimeTextBytes - 1, "%4.4d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d\r\n", time.Year,
                time.Month, time.Day, time.Hour, time.Minute, time.Second) < 0) {
    out[kStartTimeTextBytes - 1] = 0;
  }
}

int32_t TargetIndexOf(const WCHAR* target) {
  if (target == nullptr || target[0] == 0 || target[1] != u':' || target[2] != 0) return -1;
  return DriveLetterToIndex(target[0]);
}

void SorquentMain(PPEB peb) {
  EntryFrame frame = {};
  EnablePrivileges();
  NTSTATUS keyboard = EnvConsConnectKeyboard();

  auto* bootExecute = static_cast<WCHAR*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, kBootExecuteBufferBytes));
  if (bootExecute == nullptr) ContinueEnding(&frame);
  BootExecuteResult value = ReadBootExecute(bootExecute);
  if (value == BootExecuteResult::Unreadable) {
    // Started as from a rescue disc: nobody named a job, so look for a backup to restore.
    EnvConsOpen(1);
    RescueMode = 1;
    RunRestoreMode(&frame);
  }
  EnvConsOpen(0);
  // An oversized value is no rescue disc: treating it as one would reboot at every start.
  // The job silently never running would be worse: say why, and keep the script.
  if (value == BootExecuteResult::TooLarge) {
    EnvPrintf("BootExecute value too long, job not run\n");
    ContinueEnding(&frame);
  }
  if (value == BootExecuteResult::NotRead) ContinueEnding(&frame);
  if (keyboard != 0) {
    EnvPrintf("EnvConsConnectKeyboard failed\n");
    ContinueEnding(&frame);
  }

  const WCHAR* line = FindCommandLineEntry(bootExecute);
  if (line == nullptr) line = OwnCommandLine(peb);
  if (line == nullptr) ContinueEnding(&frame);
  int32_t count = 0;
  WCHAR** vector = SplitCommandLine(line, &count);
  if (vector == nullptr) {
    if (count < 0) EnvPrintf("Command line too long\n");
    ContinueEnding(&frame);
  }
  Context = static_cast<MainContext*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, sizeof(MainContext)));
  if (Context == nullptr) ContinueEnding(&frame);
  Context->ScriptHandle = INVALID_HANDLE_VALUE;
  ResetOptionState(Context);
  if (!MainParseOptions(Context, count, vector)) ContinueEnding(&frame);

  Context->Target = FirstNonOption(Context, count, vector);
  if (Context->Target != nullptr) TargetIndex = TargetIndexOf(Context->Target);
  EnvGetTime(&StartTime, FALSE);
  FormatStartTimeText(StartTime, StartTimeText);

  // A command line without a script names no job and no restore source.
  if (!Context->ScriptGiven) ContinueEnding(&frame);
  if (ScriptIntake(Context) != IntakeResult::Loaded) ContinueEnding(&frame);
  frame.ScriptLoaded = 1;
  DispatchScript(&frame);
}
