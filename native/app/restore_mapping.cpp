/*
 * Fills DriveMapping, the table from stored slot to current index, either from the script's pairs
 * or by scoring current drives against the archive's records. The records must have been read
 * first, and for image restores the target lengths queried, because presence tests and capacities
 * rest on them. Script pairs are taken over without a capacity comparison; the dialog checks the
 * target of each present slot on Enter.
 */
#include "native/app/restore_mapping.h"

#include <climits>

#include "native/app/drive_letter.h"
#include "native/app/program_state.h"
#include "native/app/restore_records.h"
#include "native/app/restore_target.h"
#include "platform/nt/crt.h"

uint8_t MappingChanged = 0;

namespace {

// The drive number of a whole-drive pair's name: "PHYSICALDRIVE" and exactly one digit.
int32_t DriveNumberOf(const ScrString& name) {
  static const char16_t kPrefix[] = u"PHYSICALDRIVE";
  constexpr uint32_t kPrefixUnits = 13;
  // A two-digit name such as PHYSICALDRIVE10 has 15 units and is turned down here.
  if (name.Buffer == nullptr || name.Count != kPrefixUnits + 1) return -1;
  for (uint32_t i = 0; i < kPrefixUnits; ++i)
    if (name.Buffer[i] != kPrefix[i]) return -1;
  const char16_t digit = name.Buffer[kPrefixUnits];
  return digit >= u'0' && digit <= u'9' ? digit - u'0' : -1;
}

// Just the first character counts, so "C:" and "C:\" give the same index.
int32_t LetterIndexOf(const ScrString& name) {
  if (name.Buffer == nullptr || name.Count == 0) return -1;
  return DriveLetterToIndex(name.Buffer[0]);
}

void ApplyPair(const RsScrMapping& pair) {
  int32_t i, j;
  if (WholeDisks) {
    i = DriveNumberOf(pair.BackupDriveName);
    j = DriveNumberOf(pair.DriveName);
    if (i < 0 || j < 0) return;
  } else {
    i = LetterIndexOf(pair.BackupDriveName);
    if (i < 0) return;
    // An unusable target letter gives -1 and leaves the slot unmapped, whereas a bad drive number
    // above drops the whole pair.
    j = LetterIndexOf(pair.DriveName);
  }
  if (DriveMapping[i] != j) MappingChanged = 1;
  DriveMapping[i] = j;
}

ULONGLONG StoredCapacity(int32_t slot) {
  if (ImageJob) return StoredSizes[slot];
  return StoredVolumes[slot].TotalBytes;
}

ULONGLONG CurrentCapacity(int32_t j) {
  if (WholeDisks) return DriveLengths[j];
  return ImageJob ? VolumeLengths[j] : CurrentVolumes[j].TotalBytes;
}

// Both texts must end in NUL. Case folding covers a to z alone, and two empty texts are equal.
bool SameText(const WCHAR* a, const WCHAR* b, bool ignoreCase) {
  for (;; ++a, ++b) {
    WCHAR x = *a, y = *b;
    if (ignoreCase) {
      if (x >= u'a' && x <= u'z') x = static_cast<WCHAR>(x - 32);
      if (y >= u'a' && y <= u'z') y = static_cast<WCHAR>(y - 32);
    }
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Each weight is larger than all weaker ones together, so a stronger match decides before weaker
// ones count. An equal sector size alone gives 0x100001 and beats a target that matches in
// everything else, which reaches 0x71119. The base of 1 lifts a candidate above AutomaticMapping's
// starting score of 0.
uint32_t Score(int32_t slot, int32_t j) {
  uint32_t score = 1;
  if (WholeDisks) {
    if (StoredDrives[slot]->Signature == CurrentDrives[j]->Signature) score += 8;
    return score;
  }
  const EnvVolumeInfo& stored = StoredVolumes[slot];
  const EnvVolumeInfo& current = CurrentVolumes[j];
  if (j == slot) score += 8;
  if (SameText(stored.Label, current.Label, true)) score += 0x10;
  if (SameText(stored.Label, current.Label, false)) score += 0x100;
  if (stored.SerialNumber == current.SerialNumber) score += 0x1000;
  if (SameText(stored.FileSystemName, current.FileSystemName, true)) score += 0x10000;
  if (stored.SectorsPerCluster == current.SectorsPerCluster) score += 0x20000;
  if (stored.DiskSignature == current.DiskSignature) score += 0x40000;
  if (stored.BytesPerSector == current.BytesPerSector) score += 0x100000;
  return score;
}

bool Candidate(int32_t slot, int32_t j) {
  if (!CurrentPresent(j)) return false;
  if (ImageJob) return CheckTarget(slot, j, nullptr) == TargetVerdict::Accepted;
  return CurrentCapacity(j) >= StoredCapacity(slot);
}

}  // namespace

void OriginalMapping() {
  for (int32_t n = 0; n < kSlotCount; ++n) DriveMapping[n] = SlotPresent(n) ? n : -1;
  const ScrSpan span = ScriptSpan();
  const WCHAR* element = nullptr;
  if (MappingParameters == nullptr || !RsScrGetFirstMapping(span, MappingParameters, &element)) return;
  do {
    RsScrMapping pair = {};
    if (RsScrParseMapping(span, element, &pair)) ApplyPair(pair);
  } while (RsScrGetNextMapping(span, element, &element));
}

void AutomaticMapping() {
  // Targets are given out afresh, so an earlier slot never loses its best target to a later one.
  for (int32_t n = 0; n < kSlotCount; ++n) DriveMapping[n] = -1;
  for (int32_t i = 0; i < SlotCountOfKind(); ++i) {
    if (!SlotPresent(i)) continue;
    int32_t best = -1;
    uint32_t bestScore = 0;
    LONGLONG bestDifference = LLONG_MAX;
    for (int32_t j = 0; j < SlotCountOfKind(); ++j) {
      if (!Candidate(i, j)) continue;
      const LONGLONG difference = static_cast<LONGLONG>(CurrentCapacity(j) - StoredCapacity(i));
      const uint32_t score = Score(i, j);
      // Equal scores go to the tighter fit: for a 10 GB volume, 12 GB wins over 20 GB. On a full
      // tie the lower index stays, as both comparisons are strict.
      if (score > bestScore || (score == bestScore && difference < bestDifference)) {
        best = j;
        bestScore = score;
        bestDifference = difference;
      }
    }
    DriveMapping[i] = best;
    // Also set when the slot found no target, since -1 is not its own index either.
    if (best != i) MappingChanged = 1;
  }
}

void InitialMapping() {
  if (MappingParameters != nullptr)
    OriginalMapping();
  else
    AutomaticMapping();
}
