/*
 * Finds the first volumes of backup sets from drive C: upward and lets the user choose one. Each
 * round empties the list, walks the drives, checks each match by name and by opening it in the
 * engine, then prints what is left and reads keys. A retry or an empty result starts another
 * round. The list owns its path strings, so FreeList must run before a filled list is reused or
 * dropped, and the caller receives a duplicate. RescueMarkerSeen outlasts the rounds and changes
 * the messages.
 */
#include "native/app/backup_set_search.h"

#include "native/app/answer_key.h"
#include "native/app/drive_survey.h"
#include "native/app/program_state.h"
#include "native/archive/tqfs_api.h"
#include "platform/nt/ntstatus.h"

uint8_t RescueMarkerSeen = 0;

namespace {

constexpr int32_t kMaxSets = 10;
constexpr uint32_t kPathChars = 260;
constexpr NTSTATUS kSearchEnded = static_cast<NTSTATUS>(0xC0000001);
constexpr WCHAR kBackspace = 8;
constexpr WCHAR kEnter = 13;
constexpr WCHAR kEsc = 27;

struct SetList {
  UNICODE_STRING Paths[kMaxSets];
  int32_t Count;
  bool OnCd;
};

void FreeList(SetList* list) {
  for (int32_t n = 0; n < list->Count; ++n) EnvStringFree(&list->Paths[n]);
  list->Count = 0;
  list->OnCd = false;
}

void LookForMarker(WCHAR letter) {
  WCHAR pattern[] = u"\\??\\*:\\!rescue.txt";
  pattern[4] = letter;
  EnvFindHandle* search = ENV_FIND_INVALID;
  EnvFindData data;
  if (StatusSucceeded(EnvFindFirstW(pattern, &search, &data, sizeof data))) {
    EnvFindClose(search);
    RescueMarkerSeen = 1;
  }
}

bool IsFirstVolumeName(const EnvFindData& data) {
  const uint32_t units = data.FileNameLength / sizeof(WCHAR);
  if (units < 3) return false;
  const WCHAR kind = data.FileName[units - 3];
  return kind == u'x' || kind == u'X' || kind == u'f' || kind == u'F';
}

// Lists the file when the engine opens it and its description can be read (the description
// itself is never shown, so it is not kept).
void TryCandidate(SetList* list, int32_t letterIndex, const EnvFindData& data) {
  const uint32_t units = data.FileNameLength / sizeof(WCHAR);
  // Three characters for the drive root and one for the terminator: a name of 256 characters just
  // fits.
  if (units + 4 > kPathChars) return;
  WCHAR text[kPathChars];
  text[0] = static_cast<WCHAR>(u'A' + letterIndex);
  text[1] = u':';
  text[2] = u'\\';
  for (uint32_t k = 0; k < units; ++k) text[3 + k] = data.FileName[k];
  text[3 + units] = 0;
  UNICODE_STRING candidate;
  EnvStringInitW(&candidate, text, FALSE);
  PTQFS_HANDLE engine = TQFSOpen(&candidate);
  if (engine == nullptr) return;
  UNICODE_STRING comment = {};
  const TQFS_STATUS status = TQFSGetComment(engine, &comment);
  // Closed before the status is tested, so neither outcome leaves the engine open.
  TQFSClose(engine);
  if (status != 0) return;
  if (comment.Buffer != nullptr) EnvStringFree(&comment);
  // The entry outlives the local text and is freed by FreeList, so it needs its own copy. Count
  // grows only afterwards, so a failed copy leaves no entry behind.
  if (!StatusSucceeded(EnvStringInitW(&list->Paths[list->Count], text, TRUE))) return;
  if (CurrentVolumes[letterIndex].DeviceType == kDeviceCdRom) list->OnCd = true;
  ++list->Count;
}

void Search(SetList* list) {
  EnvPrintf("Looking for backup files, please wait...\n");
  // Starts at index 2, which is C:. Once ten sets are listed, the remaining drives are not
  // visited, not even for the marker.
  for (int32_t x = u'C' - u'A'; x < kVolumeCount && list->Count < kMaxSets; ++x) {
    const WCHAR letter = static_cast<WCHAR>(u'A' + x);
    if (!RescueMarkerSeen) LookForMarker(letter);
    WCHAR pattern[] = u"\\??\\*:\\*.?bk";
    pattern[4] = letter;
    EnvFindHandle* search = ENV_FIND_INVALID;
    EnvFindData data;
    NTSTATUS status = EnvFindFirstW(pattern, &search, &data, sizeof data);
    // A failed first find has opened no search, so there is nothing to close.
    if (!StatusSucceeded(status)) continue;
    while (StatusSucceeded(status) && list->Count < kMaxSets) {
      if (IsFirstVolumeName(data)) TryCandidate(list, x, data);
      // With the list full the next find is skipped; the count then ends the loop and the search
      // is still closed below.
      if (list->Count < kMaxSets) status = EnvFindNext(search, &data, sizeof data);
    }
    EnvFindClose(search);
  }
}

const WCHAR* DriveKind(WCHAR letter) {
  const ULONG type = CurrentVolumes[letter - u'A'].DeviceType;
  if (type == kDeviceDisk) return u"(HDD)";
  if (type == kDeviceCdRom) return u"(CD) ";
  // Five blanks, as wide as the other two texts, keep the names in one column.
  return u"     ";
}

void PrintList(const SetList& list) {
  if (!list.OnCd && !RescueMarkerSeen) EnvPrintf("WARNING: The first backup file was not found on this CD.\n");
  for (int32_t n = 0; n < list.Count; ++n) {
    const WCHAR* path = list.Paths[n].Buffer;
    const WCHAR drive[3] = {path[0], u':', 0};
    // A single set is printed without a number, since none has to be typed. In both forms path + 3
    // skips the drive root, already shown in its own column.
    if (list.Count == 1)
      EnvPrintf("%S %S   %S \n", drive, DriveKind(path[0]), path + 3);
    else
      EnvPrintf("%d   %S %S   %S \n", n + 1, drive, DriveKind(path[0]), path + 3);
  }
  EnvPrintf("\n");
}

void PrintPrompt(int32_t count) {
  if (count == 1)
    EnvPrintf("Press Enter to continue, Esc - abort, R - retry search\n");
  else
    EnvPrintf("Please enter backup set number (1 - %d), Esc - abort, R - retry search:\n", count);
}

enum class Choice { Chosen, Retry, Abort };

// The key loop over a listed search; *chosen is the set's index.
Choice Choose(const SetList& list, int32_t* chosen) {
  // Two digits and a terminator. The last byte is never written, so the text can be printed at any
  // moment.
  char typed[3] = {0, 0, 0};
  int32_t digits = 0;
  for (;;) {
    WCHAR key;
    if (list.Count > 1) {
      // The carriage return lets the next echo overwrite this one, and the blanks wipe out a digit
      // removed by Backspace.
      EnvPrintf(">%s   \r", typed);
      // With several sets a key value of 0 is read past without printing the entry again.
      do key = ReadAnswerKey();
      while (key == 0);
    } else {
      key = ReadAnswerKey();
    }
    if (key == kEsc) {
      EnvPrintf("\n");
      return Choice::Abort;
    }
    if (key == u'R' || key == u'r') {
      EnvPrintf("\n");
      return Choice::Retry;
    }
    // With one set, whatever is neither Esc nor R counts as Enter, and digits stays 0.
    if (list.Count == 1) key = kEnter;
    if (key == kBackspace) {
      if (digits > 0) typed[--digits] = 0;
    } else if (key >= u'0' && key <= u'9') {
      if (digits < 2) typed[digits++] = static_cast<char>(key);
    } else if (key == kEnter) {
      int32_t n = 0;
      for (int32_t k = 0; k < digits; ++k) n = n * 10 + (typed[k] - '0');
      // The user counts from 1 and the list from 0: typing 3 gives index 2. With five sets, 12
      // gives 11, which fails the test below and clears the entry.
      if (n > 0) --n;
      if ((digits > 0 && n < list.Count) || (digits == 0 && list.Count == 1)) {
        *chosen = n;
        return Choice::Chosen;
      }
      typed[0] = typed[1] = 0;
      digits = 0;
      EnvPrintf("\nInvalid value\n");
      PrintPrompt(list.Count);
    }
  }
}

}  // namespace

NTSTATUS FindBackupSet(PUNICODE_STRING path) {
  SetList list = {};
  for (;;) {
    FreeList(&list);
    Search(&list);
    if (list.Count == 0) {
      if (!RescueMarkerSeen) {
        EnvPrintf("The first backup file was not found on this CD.\n");
        EnvPrintf("Please insert disk 1 into your drive\n");
        EnvPrintf("Press Esc to exit or any other key to try again.\n");
      } else {
        EnvPrintf("No backup files found. Press Esc to exit or any other key to try again.\n");
      }
      // The list is empty here, so leaving without FreeList loses nothing.
      if (ReadAnswerKey() == kEsc) return kSearchEnded;
      continue;
    }
    PrintList(list);
    PrintPrompt(list.Count);
    int32_t chosen = 0;
    const Choice choice = Choose(list, &chosen);
    if (choice == Choice::Retry) continue;
    NTSTATUS status = kSearchEnded;
    // A failed copy ends like Esc, so the caller has a path to free only on success.
    if (choice == Choice::Chosen && StatusSucceeded(EnvStringDuplicate(path, &list.Paths[chosen])))
      status = STATUS_SUCCESS;
    FreeList(&list);
    return status;
  }
}
