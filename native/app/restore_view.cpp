/*
 * Prints the restore's slot-to-target table, the key prompt below it and a list of the current
 * volumes or drives. WholeDisks picks the drive or the volume form of the table and the list.
 * PrintMappingView works out SlotUnmapped while it walks the slots and ends by calling
 * PrintMappingPrompt, which chooses its text by that flag. A prompt printed on its own therefore
 * reflects the last view, not a mapping edited since.
 */
#include "native/app/restore_view.h"

#include "native/app/program_state.h"
#include "native/app/restore_mapping.h"
#include "native/app/restore_records.h"

uint8_t SlotUnmapped = 0;

namespace {

const WCHAR* LabelOrNone(const WCHAR* label) { return label[0] != 0 ? label : u"<none>"; }

void PrintDriveRow(int32_t slot) {
  const EnvDriveInfo& stored = *StoredDrives[slot];
  const int32_t target = DriveMapping[slot];
  WCHAR slotName[3], targetName[3];
  SlotName(slot, slotName);
  SlotName(target, targetName);
  const SizeText size = SizeTextOf(DriveCapacity(stored));
  EnvPrintf("HDD%S (%8.8x, %d.%1.1d%s)  -> ", slotName, stored.Signature, size.Whole, size.Tenth, size.Unit);
  // The sign is tested first, so -1 never indexes CurrentDrives. A target that is unmapped or not
  // present gets its name alone, with no signature or size.
  if (target < 0 || CurrentDrives[target] == nullptr) {
    EnvPrintf("HDD%S\n", targetName);
    return;
  }
  const SizeText targetSize = SizeTextOf(DriveCapacity(*CurrentDrives[target]));
  EnvPrintf("HDD%S (%8.8x, %d.%1.1d%s)\n", targetName, CurrentDrives[target]->Signature, targetSize.Whole,
            targetSize.Tenth, targetSize.Unit);
}

void PrintVolumeRow(int32_t slot) {
  const EnvVolumeInfo& stored = StoredVolumes[slot];
  const int32_t target = DriveMapping[slot];
  WCHAR slotName[3], targetName[3];
  SlotName(slot, slotName);
  SlotName(target, targetName);
  // The sizes shown come from the records' total bytes, while CheckTarget compares StoredSizes
  // with the platform's lengths, so a refusal as too small need not be visible in these figures.
  const SizeText size = SizeTextOf(stored.TotalBytes);
  EnvPrintf("%S (%S, %d.%1.1d%s) -> ", slotName, stored.Label, size.Whole, size.Tenth, size.Unit);
  if (target < 0 || CurrentVolumes[target].DeviceType == kNoDevice) {
    EnvPrintf("%S\n", targetName);
    return;
  }
  const SizeText targetSize = SizeTextOf(CurrentVolumes[target].TotalBytes);
  EnvPrintf("%S (%S, %d.%1.1d%s)\n", targetName, CurrentVolumes[target].Label, targetSize.Whole, targetSize.Tenth,
            targetSize.Unit);
}

// Each text is ten characters wide to keep the list aligned: the drive name and dash take 5
// characters and the kind 10, which puts the file system under its heading at offset 15.
const WCHAR* VolumeKind(const EnvVolumeInfo& volume) {
  if (volume.DeviceType == kDeviceDisk) {
    // The value 4 is tested before 1, so a volume with both bits set is listed as a floppy.
    if (volume.Characteristics & 4) return u"Floppy    ";
    if (volume.Characteristics & 1) return u"Removable ";
    return u"HDD       ";
  }
  if (volume.DeviceType == kDeviceCdRom) return u"CD        ";
  return u"          ";
}

// The terminator is compared too, so a longer name starting with RAW does not match. The test
// stops at the first difference, so a shorter name is not read past its end.
bool IsRaw(const WCHAR* name) { return name[0] == u'R' && name[1] == u'A' && name[2] == u'W' && name[3] == 0; }

}  // namespace

void PrintMappingView() {
  EnvPrintf("\n");
  EnvPrintf(WholeDisks ? "Backup HDD image        ->  Existing physical drive\n"
                       : "Backup Drive Letter  ->  Current Drive Letter\n");
  EnvPrintf("--------------------------------------------------------\n");
  // Cleared on each view, so a slot mapped since the last one no longer counts.
  SlotUnmapped = 0;
  for (int32_t slot = 0; slot < SlotCountOfKind(); ++slot) {
    if (!SlotPresent(slot)) continue;
    if (DriveMapping[slot] < 0) SlotUnmapped = 1;
    if (WholeDisks)
      PrintDriveRow(slot);
    else
      PrintVolumeRow(slot);
  }
  EnvPrintf("\n");
  if (MappingChanged) {
    if (WholeDisks) {
      EnvPrintf("\nWARNING: Physical drive numbering may be changed.\n");
      EnvPrintf("Please check mapping from Backup to Real drive(s).\n\n");
    } else {
      EnvPrintf("\nWARNING: Drive letters may be changed.\n");
      EnvPrintf("Please check mapping from Backup to Real partition(s).\n\n");
    }
    MappingChanged = 0;
  }
  PrintMappingPrompt();
}

void PrintMappingPrompt() {
  // The 'O' key is offered only when MappingParameters is set; otherwise an empty string takes its
  // place in the text.
  const bool pairs = MappingParameters != nullptr;
  if (SlotUnmapped) {
    EnvPrintf("Some partitions stored in backup file are not mapped to existing partitions\n");
    EnvPrintf("'C' - change mapping, 'M' - view mapping, 'S' - Show all drives\n''A' - auto-rebuild mapping%s\n"
              "Esc' - abort restore, 'Enter' - continue\n",
              pairs ? ", 'O' - revert to original mapping" : "");
  } else {
    EnvPrintf("'C' - change mapping, 'M' - view mapping, 'S' - Show all drives\n%s'Esc' - abort restore, "
              "'Enter' - continue\n",
              pairs ? "'O' - revert to original mapping\n" : "");
  }
}

void PrintAllDrives() {
  EnvPrintf("\n");
  EnvPrintf(WholeDisks ? "Drive          Signature   Size\n" : "Drive          FS         Label                Size\n");
  EnvPrintf("--------------------------------------------------------\n");
  if (WholeDisks) {
    for (int32_t j = 0; j < kDriveCount; ++j) {
      if (CurrentDrives[j] == nullptr) continue;
      WCHAR name[3];
      SlotName(j, name);
      const SizeText size = SizeTextOf(DriveCapacity(*CurrentDrives[j]));
      EnvPrintf("HDD%S           %8.8x    %d.%1.1d%s\n", name, CurrentDrives[j]->Signature, size.Whole, size.Tenth,
                size.Unit);
    }
  } else {
    for (int32_t j = 0; j < kVolumeCount; ++j) {
      const EnvVolumeInfo& volume = CurrentVolumes[j];
      if (volume.DeviceType == kNoDevice) continue;
      WCHAR name[3];
      SlotName(j, name);
      const SizeText size = SizeTextOf(volume.TotalBytes);
      EnvPrintf("%S - %S%-10.10S %-20.20S %d.%1.1d%s\n", name, VolumeKind(volume),
                IsRaw(volume.FileSystemName) ? u"     " : volume.FileSystemName, LabelOrNone(volume.Label),
                size.Whole, size.Tenth, size.Unit);
    }
  }
  EnvPrintf("\n");
}
