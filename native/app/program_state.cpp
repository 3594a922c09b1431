/*
 * Holds the run's shared state and its starting values; both indexes begin at -1, which stands for
 * no drive.
 */
#include "native/app/program_state.h"

MainContext* Context = nullptr;
int32_t TargetIndex = -1;
int32_t RestoreSourceIndex = -1;
uint8_t RescueMode = 0;
uint8_t ImageJob = 0;
uint8_t WholeDisks = 0;
uint8_t ArchiveFinished = 0;
uint8_t VolumesLocked = 0;
const WCHAR* MappingParameters = nullptr;
BkScrOptions ScriptOptions = {};
char* BackupNameText = nullptr;
EnvTimeFields StartTime = {};
char StartTimeText[kStartTimeTextBytes] = {};
uint8_t* ScriptText = nullptr;
uint32_t ScriptTextLength = 0;
ScrString RestoreSource = {};
const char* BackupKindText = "file(s)";
char DriveListText[kDriveListTextBytes] = {};
uint32_t DriveListLength = 0;

// Built from the two globals on each call, so callers get the text as loaded at that moment.
ScrSpan ScriptSpan() { return ScrSpan{reinterpret_cast<const WCHAR*>(ScriptText), ScriptTextLength}; }
