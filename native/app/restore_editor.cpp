/*
 * Edits the mapping one pair at a time on a console line that is redrawn after each key. A letter
 * or digit fills the active field, first a present backup slot and then a present current target.
 * Tab stores an accepted pair and starts another; Enter stores it and leaves.
 */
#include "native/app/restore_editor.h"

#include "native/app/answer_key.h"
#include "native/app/drive_letter.h"
#include "native/app/program_state.h"
#include "native/app/restore_mapping.h"
#include "native/app/restore_records.h"
#include "native/app/restore_target.h"

namespace {

constexpr WCHAR kTab = 9;
constexpr WCHAR kEnter = 13;
constexpr WCHAR kEsc = 27;
constexpr WCHAR kUnchosen = u'?';

int32_t IndexOfKey(WCHAR key) {
  if (WholeDisks) return key >= u'0' && key <= u'9' ? key - u'0' : -1;
  return DriveLetterToIndex(key);
}

WCHAR CharacterOf(int32_t index) {
  return static_cast<WCHAR>(WholeDisks ? u'0' + index : u'A' + index);
}

void PrintPair(int32_t field, WCHAR backup, WCHAR current) {
  // For whole drives the NUL in place of the colon ends the text after the digit.
  const WCHAR colon = WholeDisks ? 0 : u':';
  const WCHAR b[3] = {backup, colon, 0};
  const WCHAR c[3] = {current, colon, 0};
  if (WholeDisks)
    EnvPrintf(field == 0 ? "Map: [HDD%S] ->  HDD%S \r" : "Map:  HDD%S  -> [HDD%S]\r", b, c);
  else
    EnvPrintf(field == 0 ? "Map: [%S] ->  %S \r" : "Map:  %S  -> [%S]\r", b, c);
}

}  // namespace

void RunMappingEditor() {
  EnvPrintf("Edit mapping\n");
  EnvPrintf("Tab - next mapping, Enter - commit changes, Esc - undo all changes\n");
  int32_t field = 0;
  WCHAR backup = kUnchosen, current = kUnchosen;
  for (;;) {
    PrintPair(field, backup, current);
    const WCHAR key = ReadAnswerKey();
    if (key == kEsc) {
      EnvPrintf("\n");
      // Pairs stored by Tab are already in DriveMapping, so undoing means building the whole
      // starting mapping again; pairs from earlier visits go too.
      InitialMapping();
      return;
    }
    const int32_t index = IndexOfKey(key);
    if (index >= 0) {
      if (field == 0) {
        backup = SlotPresent(index) ? CharacterOf(index) : kUnchosen;
        if (backup != kUnchosen) {
          // A target belongs to the backup slot it was typed for, so a new slot clears it.
          current = kUnchosen;
          field = 1;
        }
      } else {
        current = CurrentPresent(index) ? CharacterOf(index) : kUnchosen;
        if (current != kUnchosen) field = 0;
      }
      continue;
    }
    if (key != kTab && key != kEnter) continue;
    if (key == kTab) field = 0;
    if (backup == kUnchosen || current == kUnchosen) {
      EnvPrintf("\r                      \n");
      if (key == kTab) continue;
      break;
    }
    // Both characters passed the presence checks, so they convert back to valid indexes. Typing C,
    // D and Enter stores DriveMapping[2] = 3.
    const int32_t i = IndexOfKey(backup), j = IndexOfKey(current);
    int32_t other = -1;
    const TargetVerdict verdict = CheckTarget(i, j, &other);
    if (verdict != TargetVerdict::Accepted) {
      PrintRefusal(verdict, j, other);
      continue;
    }
    DriveMapping[i] = j;
    EnvPrintf("\n");
    if (key == kEnter) break;
    MappingChanged = 1;
    backup = current = kUnchosen;
  }
  EnvPrintf("\n");
}
