// The run's context record and the program state shared by the native program's
// modes: one instance per process, never freed.
#pragma once

#include "platform/nt/ntdef.h"
#include "native/env/env.h"
#include "script/script.h"

// State of the command-line parser between its calls. The in-group position and the
// range of skipped non-options are kept by the parser itself between the calls of one
// scan (a scan starts afresh whenever NextIndex is 0).
struct OptionState {
  WCHAR* Argument;      // argument of the last option, inside the argument block
  int32_t NextIndex;    // index of the next argument; 0 before the first call
  int32_t ReportErrors; // 1: the parser prints its diagnostics
  int32_t BadOption;    // the last bad option character
  char** Converted;     // the parser's 8-bit copies of the arguments (this scan)
  WCHAR** Original;     // the vector as it was before the parser permuted it
};

struct MainContext {
  WCHAR* Target;            // target drive argument, inside the argument block
  uint8_t EraseRewritable;  // options b and qb
  uint8_t ScriptGiven;      // option write_files; cleared for a restore script
  WCHAR* ScriptPath;        // Win32 path of the script, inside the argument block
  HANDLE ScriptHandle;      // the script file while it is read
  OptionState Options;
};

// Flags of the entry's own frame that decide the endings' prompts.
struct EntryFrame {
  uint8_t OnHardDisk;    // target, or the restore's backup files, on a hard-disk volume
  uint8_t ScriptLoaded;  // the script file was read
};

constexpr size_t kStartTimeTextBytes = 32;
constexpr size_t kDriveListTextBytes = 80;  // the readme needs two of them for its CR LF

extern MainContext* Context;         // none in rescue-disc mode
extern int32_t TargetIndex;
extern int32_t RestoreSourceIndex;
extern uint8_t RescueMode;
extern uint8_t ImageJob;
extern uint8_t WholeDisks;
extern uint8_t ArchiveFinished;
extern uint8_t VolumesLocked;
extern const WCHAR* MappingParameters;   // the restore script's Parameters element
extern BkScrOptions ScriptOptions;
extern char* BackupNameText;
extern EnvTimeFields StartTime;
extern char StartTimeText[kStartTimeTextBytes];
extern uint8_t* ScriptText;
extern uint32_t ScriptTextLength;        // bytes read, without the added NUL
extern ScrString RestoreSource;         // the restore Header's Path, inside ScriptText
extern const char* BackupKindText;
extern char DriveListText[kDriveListTextBytes];
extern uint32_t DriveListLength;

// Success for the native side: both top bits of the status are zero.
inline bool StatusSucceeded(NTSTATUS status) { return (static_cast<uint32_t>(status) >> 30) == 0; }

// The script text span that every script reader takes first.
ScrSpan ScriptSpan();
