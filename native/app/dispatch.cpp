/*
 * Turns the loaded script into the program's global job settings and then enters the matching
 * mode. The opcode sets the kind of job. Backup scripts go on to have their options and backup
 * name read, while a restore script has its header and optional mapping read instead. Refuse and
 * ContinueEnding do not return, so code after a failed check can rely on the parsed values.
 */
#include "native/app/dispatch.h"

#include "native/app/backup_mode.h"
#include "native/app/endings.h"
#include "native/app/restore_mode.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"

namespace {

[[noreturn]] void Refuse(const char* format, EntryFrame* frame) {
  EnvPrintf(format, Context->ScriptPath);
  ContinueEnding(frame);
}

// The backup name as 8-bit text of the same number of characters; false without memory.
bool MakeBackupNameText() {
  const ScrString& name = ScriptOptions.BackupName;
  uint32_t count = name.Buffer != nullptr ? name.Count : 0;
  BackupNameText = static_cast<char*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, count + 1));
  if (BackupNameText == nullptr) return false;
  // The count bounds both the characters read and the bytes written. _snprintf adds no terminator
  // when the text fills the limit, so the next line sets it: a count of 5 uses bytes 0 to 4 and
  // puts the zero in byte 5.
  if (count != 0) _snprintf(BackupNameText, count, "%.*S", static_cast<int>(count), name.Buffer);
  BackupNameText[count] = 0;
  return true;
}

}  // namespace

void DispatchScript(EntryFrame* frame) {
  const ScrSpan span = ScriptSpan();
  const WCHAR* value = nullptr;
  uint32_t valueBytes = 0;
  if (!BkScrGetOpcode(span, &value, &valueBytes)) Refuse("Invalid backup/restore script %S\n", frame);
  const BkScrOpcode opcode = BkScrOpcodeFromName(value, valueBytes / 2);
  const WCHAR* parameters = nullptr;
  if (!BkScrGetParameters(span, &parameters)) Refuse("Invalid backup/restore script %S\n", frame);

  switch (opcode) {
    case BkScrOpcodeFileBackup:
      BackupKindText = "file(s)";
      break;
    case BkScrOpcodePartitionBackup:
      BackupKindText = "partition image(s)";
      ImageJob = 1;
      break;
    case BkScrOpcodePhysDriveBackup:
      BackupKindText = "HDD image(s)";
      // Whole drives are image jobs too; WholeDisks only narrows the kind.
      ImageJob = 1;
      WholeDisks = 1;
      break;
    case BkScrOpcodeRestore: {
      const WCHAR* header = nullptr;
      RsScrHeader parsed = {};
      if (!RsScrGetHeader(span, parameters, &header)) Refuse("Invalid restore script %S\n", frame);
      if (!RsScrParseHeader(span, header, &parsed)) Refuse("Invalid restore script %S\n", frame);
      const WCHAR* mapping = nullptr;
      // The mapping is optional: without one the restore goes on and MappingParameters is left as
      // it was.
      if (RsScrGetFirstMapping(span, parameters, &mapping)) MappingParameters = parameters;
      RestoreSource = parsed.Path;
      // Clearing this is what leads a restore past RunBackupMode at the end.
      Context->ScriptGiven = 0;
      break;
    }
    default:
      ContinueEnding(frame);
  }

  if (opcode != BkScrOpcodeRestore) {
    const WCHAR* options = nullptr;
    if (!BkScrGetOptionsTag(span, parameters, &options)) Refuse("Invalid backup script %S\n", frame);
    // Must come before MakeBackupNameText, which takes the name from ScriptOptions.
    if (!BkScrGetOptions(span, options, &ScriptOptions)) Refuse("Invalid backup script %S\n", frame);
    if (!MakeBackupNameText()) ContinueEnding(frame);
  }

  if (Context->ScriptGiven) RunBackupMode(frame);
  RunRestoreMode(frame);
}
