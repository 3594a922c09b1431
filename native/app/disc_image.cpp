// One disc's image: label, boot image, the text file, the rescue system and, on backup discs,
// as many volume files as fit, never planned past the disc's end.
#include "native/app/archive_stream.h"
#include "native/app/boot/disc_boot_image.h"
#include "native/app/disc_internal.h"
#include "native/app/disc_rescue_files.h"
#include "native/app/volume_files.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"

namespace {

ULONG Get32(const UCHAR* p) { return (ULONG)p[0] | ((ULONG)p[1] << 8) | ((ULONG)p[2] << 16) | ((ULONG)p[3] << 24); }

// Digits of a volume-file number as its name shows it ("%03li").
ULONG NameDigits(ULONG n) {
  ULONG d = 1;
  for (ULONG k = n; k >= 10; k /= 10) ++d;
  return d < 3 ? 3 : d;
}

ULONG RoundToPiece(ULONG sectors) { return (sectors + kDiscPieceSectors - 1) / kDiscPieceSectors * kDiscPieceSectors; }

}  // namespace

DiscVolumePlan PlanDiscVolumes(ULONG filesSoFar, ULONG capacity) {
  DiscVolumePlan plan{0, 0};
  ULONG reserved = kReservedSectors;
  const ULONG firstNumber = filesSoFar + 1;
  while (capacity > reserved) {
    // Name order is archive order only while the numbers keep their length.
    if (NameDigits(firstNumber + plan.count) > NameDigits(firstNumber)) break;
    ULONG n = capacity - reserved;
    if (n > kMaxDiscVolumeSectors) n = kMaxDiscVolumeSectors;
    reserved += n;
    plan.lastSectors = n;
    ++plan.count;
  }
  return plan;
}

namespace {

// Every volume file but the last is of the largest size: PlanDiscVolumes fills them in order.
ULONG VolumeSectors(const DiscVolumePlan& plan, ULONG index) {
  return index + 1 == plan.count ? plan.lastSectors : kMaxDiscVolumeSectors;
}

bool AddVolumes(DiscRun& run, DiscImage& image, const DiscVolumePlan& plan) {
  for (ULONG i = 0; i < plan.count; ++i) {
    const ULONG number = run.filesSoFar + 1 + i;
    FormVolumeFileName(run.volumeName, number);
    if (!StatusSucceeded(EnvStringWideToAnsi(run.nameBuffer, run.volumeName))) return false;
    const ULONG sectors = VolumeSectors(plan, i);
    DiscVolume& v = image.volumes[i];
    v.engine = run.engine;
    v.size = static_cast<ULONGLONG>(sectors) * CDFS_SECTOR_SIZE;
    v.newDisc = i == 0 && run.labelNumber > 1;
    v.firstPull = FALSE;
    if (CdfsAddCallbackFile(&image.info, DiscVolumeRead, &v, static_cast<ULONG>(v.size), run.nameBuffer) !=
        CDFS_STATUS_SUCCESS)
      return false;
  }
  image.volumeCount = plan.count;
  return true;
}

// Label, boot image, text file, rescue files and the planned volume files, laid out.
bool LayOut(DiscRun& run, DiscImage& image, const RescueList& list, const DiscVolumePlan& plan, bool warn,
            bool& rescueComplete) {
  CdfsInit(&image.info);
  image.laidOut = true;
  char label[16];
  if (run.rescue) _snprintf(label, sizeof label, "Rescue disk");
  else _snprintf(label, sizeof label, "Backup%li", run.labelNumber);
  CdfsSetVolumeLabel(&image.info, label);
  if (CdfsSetBootImage(&image.info, DiscBootImage, 1) != CDFS_STATUS_SUCCESS) return false;
  if (CdfsAddCallbackFile(&image.info, run.rescue ? RescueMarkRead : ReadmeTextRead, nullptr, CDFS_SECTOR_SIZE,
                          run.rescue ? "!rescue.txt" : "!readme.txt") != CDFS_STATUS_SUCCESS)
    return false;
  ULONG lines = 0;
  rescueComplete = AddRescueFiles(image.info, list, warn, &lines) && lines != 0;
  if (!AddVolumes(run, image, plan)) return false;
  CdfsBuildImage(&image.info);
  return image.info.Built != 0;
}

bool Fits(const DiscImage& image, ULONG capacity) {
  return static_cast<ULONGLONG>(RoundToPiece(image.info.TotalSectors)) + kClosingSectors <= capacity;
}

}  // namespace

void DiscFree(void* block) {
  if (block != nullptr) EnvMemFree(ENV_HEAP_DEFAULT, block);
}

DiscImageResult BuildDiscImage(DiscRun& run, DiscImage& image) {
  image = DiscImage{};
  const ULONG capacity = Get32(run.layout + NTCDREC_LAYOUT_CAPACITY);
  RescueList list;
  const RescueListResult listed = ReadRescueList(list);
  if (listed == RescueListResult::Aborted) return DiscImageResult::Aborted;
  if (run.rescue && listed == RescueListResult::NoFolder) {
    EnvPrintf("Cannot create rescue disk\n");
    return DiscImageResult::Aborted;
  }
  if (capacity < kMinDiscSectors) {
    EnvPrintf("Media too small.\n");
    FreeRescueList(list);
    return DiscImageResult::TooSmall;
  }
  DiscVolumePlan plan = run.rescue ? DiscVolumePlan{0, 0} : PlanDiscVolumes(run.filesSoFar, capacity);
  image.volumes = static_cast<DiscVolume*>(
      EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, (plan.count + 1) * static_cast<ULONG>(sizeof(DiscVolume))));
  bool rescueComplete = false;
  bool built = image.volumes != nullptr && LayOut(run, image, list, plan, true, rescueComplete);
  if (built && run.rescue && !rescueComplete) {
    EnvPrintf("Cannot create rescue disk\n");
    built = false;
  }
  // Nothing planned may run past the disc's end: the last volume file gives up the excess.
  while (built && !Fits(image, capacity) && plan.count != 0) {
    const ULONG excess = RoundToPiece(image.info.TotalSectors) + kClosingSectors - capacity;
    if (plan.lastSectors > excess) {
      plan.lastSectors -= excess;
    } else if (--plan.count != 0) {
      plan.lastSectors = kMaxDiscVolumeSectors;
    }
    CdfsFree(&image.info);
    image.laidOut = false;
    built = LayOut(run, image, list, plan, false, rescueComplete);
  }
  FreeRescueList(list);
  if (built && !Fits(image, capacity)) {
    EnvPrintf("Media too small.\n");
    ReleaseDiscImage(image);
    return DiscImageResult::TooSmall;
  }
  if (!built) {
    ReleaseDiscImage(image);
    return DiscImageResult::Aborted;
  }
  image.pieceCapacity = RoundToPiece(image.info.TotalSectors) / kDiscPieceSectors + kClosingSectors / kDiscPieceSectors;
  image.pieceCrcs = static_cast<ULONG*>(
      EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, image.pieceCapacity * static_cast<ULONG>(sizeof(ULONG))));
  if (image.pieceCrcs == nullptr) {
    ReleaseDiscImage(image);
    return DiscImageResult::Aborted;
  }
  // The name the next volume file will get, after this disc's.
  if (!run.rescue) FormVolumeFileName(run.volumeName, run.filesSoFar + 1 + image.volumeCount);
  return DiscImageResult::Ready;
}

void ReleaseDiscImage(DiscImage& image) {
  if (image.laidOut) CdfsFree(&image.info);
  image.laidOut = false;
  DiscFree(image.volumes);
  DiscFree(image.pieceCrcs);
  image.volumes = nullptr;
  image.pieceCrcs = nullptr;
}

BOOLEAN DiscVolumeRead(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length) {
  DiscVolume* v = static_cast<DiscVolume*>(context);
  if (buffer == nullptr) {
    v->firstPull = TRUE;
    return ArchiveStreamRead(v->engine, nullptr, offset, length);
  }
  const BOOLEAN first = v->firstPull;
  v->firstPull = FALSE;
  BOOLEAN produced = ArchiveStreamRead(v->engine, buffer, offset, length);
  // The previous file ended exactly at its limit: only now is the engine's next volume
  // waiting, so it is started here (a new disc's first file with the new-disk flag).
  if (!produced && first && !ArchiveFinished) {
    if (!ArchiveVolumeCall(TQFSNextVolume(v->engine, v->newDisc), false) ||
        !ArchiveVolumeCall(TQFSSetMaxFileSize(v->engine, static_cast<ULONG>(v->size), static_cast<LONG>(v->size >> 32)),
                           false))
      return FALSE;
    produced = ArchiveStreamRead(v->engine, buffer, offset, length);
  }
  return produced;
}
