/*
 * Lets the user settle which current drive each stored object goes to, then hands the pairs to the
 * engine. The archive's records are read first, since they decide between letters and drive
 * numbers and which slots exist; a starting mapping is then built and shown. Keys change the
 * shared DriveMapping until Enter finds no unmapped slot and an accepted target for each present
 * one. The engine receives pairs only after that, so Esc leaves it without them.
 */
#include "native/app/restore_dialog.h"

#include "native/app/answer_key.h"
#include "native/app/program_state.h"
#include "native/app/restore_editor.h"
#include "native/app/restore_mapping.h"
#include "native/app/restore_records.h"
#include "native/app/restore_target.h"
#include "native/app/restore_view.h"
#include "native/archive/tqfs_mappings.h"
#include "native/archive/tqfs_status.h"
#include "platform/nt/ntstatus.h"

namespace {

// Has the value of STATUS_UNSUCCESSFUL, so the caller cannot tell Esc from a refused pair.
constexpr NTSTATUS kDialogEnded = static_cast<NTSTATUS>(0xC0000001);
constexpr WCHAR kEnter = 13;
constexpr WCHAR kEsc = 27;

// Every slot's target passes the target check again: a script pair or an earlier choice may
// name one that would lose data.
bool MappingAcceptable() {
  for (int32_t i = 0; i < SlotCountOfKind(); ++i) {
    if (!SlotPresent(i)) continue;
    int32_t other = -1;
    const TargetVerdict verdict = CheckTarget(i, DriveMapping[i], &other);
    if (verdict != TargetVerdict::Accepted) {
      PrintRefusal(verdict, DriveMapping[i], other);
      return false;
    }
  }
  return true;
}

// Index 2 becomes "C:", or "PHYSICALDRIVE2" for whole drives, where 14 units and the NUL fill all
// 15. The index must not be negative, and for a drive it must be at most 9, as there is room for
// one digit.
void PairName(int32_t index, WCHAR name[15]) {
  if (WholeDisks) {
    static const WCHAR kDrive[] = u"PHYSICALDRIVE";
    for (int32_t k = 0; k < 13; ++k) name[k] = kDrive[k];
    name[13] = static_cast<WCHAR>(u'0' + index);
    name[14] = 0;
  } else {
    name[0] = static_cast<WCHAR>(u'A' + index);
    name[1] = u':';
    name[2] = 0;
  }
}

UNICODE_STRING Counted(WCHAR* text) {
  USHORT units = 0;
  while (text[units] != 0) ++units;
  UNICODE_STRING s;
  s.Buffer = text;
  // Length counts bytes without the NUL: "C:" gives 4.
  s.Length = static_cast<USHORT>(units * sizeof(WCHAR));
  s.MaximumLength = s.Length;
  return s;
}

// A pair the engine could not take empties its table, and every object would then be skipped as
// unmapped: the restore stops instead, naming the cause.
TQFS_STATUS CommitMapping(PTQFS_HANDLE handle) {
  for (int32_t i = 0; i < SlotCountOfKind(); ++i) {
    if (!SlotPresent(i)) continue;
    WCHAR from[15], to[15];
    PairName(i, from);
    PairName(DriveMapping[i], to);
    UNICODE_STRING source = Counted(from), target = Counted(to);
    const TQFS_STATUS status = TQFSAddMapping(handle, &source, &target);
    if (TQFS_FAILED(status)) {
      EnvPrintf("%s\n", TQFSStatusText(status));
      return status;
    }
  }
  return TQFS_STATUS_OK;
}

}  // namespace

NTSTATUS RestoreMappingDialog(PTQFS_HANDLE handle) {
  if (!ReadStoredRecords(handle)) return kDialogEnded;
  // Needs WholeDisks from the records just read, and must precede InitialMapping, which compares
  // these lengths.
  if (ImageJob) QueryTargetLengths();
  MappingChanged = 0;
  InitialMapping();
  PrintMappingView();
  for (;;) {
    const WCHAR key = ReadAnswerKey();
    switch (key) {
      case kEsc:
        return kDialogEnded;
      case kEnter:
        // This break leaves only the switch, so Enter is ignored and the next key is awaited.
        if (SlotUnmapped) break;
        if (!MappingAcceptable()) {
          PrintMappingPrompt();
          break;
        }
        return TQFS_FAILED(CommitMapping(handle)) ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
      case u'C':
      case u'c':
        RunMappingEditor();
        PrintMappingView();
        break;
      case u'A':
      case u'a':
        AutomaticMapping();
        PrintMappingView();
        break;
      case u'O':
      case u'o':
        // Without a script mapping there is no original to return to.
        if (MappingParameters == nullptr) break;
        OriginalMapping();
        PrintMappingView();
        break;
      case u'M':
      case u'm':
        PrintMappingView();
        break;
      case u'S':
      case u's':
        PrintAllDrives();
        PrintMappingPrompt();
        break;
      default:
        break;
    }
  }
}
