// The two small text files of a disc: "!readme.txt" on backup discs, "!rescue.txt" on the
// rescue disc. Both are 2048 bytes whatever part of them is asked for.
#include <cstring>

#include "native/app/disc_internal.h"
#include "native/app/main_guard.h"
#include "platform/nt/ntrtl.h"

namespace {

constexpr char kTitle[] = "ZELMORAN System Backup\r\n";

// Appends to a fixed buffer and drops whatever no longer fits in room, so a long drive list or
// backup name cannot run past the sector.
struct Filler {
  UCHAR* out;
  ULONG at;
  ULONG room;
  void Put(const char* text, ULONG length) {
    for (ULONG i = 0; i < length && at < room; ++i) out[at++] = static_cast<UCHAR>(text[i]);
  }
  // A null text counts as empty and adds nothing.
  void Put(const char* text) { Put(text, static_cast<ULONG>(text ? strlen(text) : 0)); }
};

// A whole-disk job sets ImageJob as well, so WholeDisks must be tested first.
const char* KindLine() {
  if (WholeDisks) return "HardDisk backup\r\n";
  return ImageJob ? "Partition backup\r\n" : "File backup\r\n";
}

void FillReadme(void* context) {
  Filler f{static_cast<UCHAR*>(context), 0, CDFS_SECTOR_SIZE};
  f.Put(kTitle);
  f.Put(KindLine());
  f.Put(DriveListText, DriveListLength);
  f.Put("\r\n");
  f.Put(StartTimeText);
  f.Put(BackupNameText);
  while (f.at < f.room) f.out[f.at++] = ' ';
}

void FillRescueMark(void* context) {
  Filler f{static_cast<UCHAR*>(context), 0, CDFS_SECTOR_SIZE};
  RtlZeroMemory(f.out, f.room);
  f.Put(kTitle);
  f.Put(StartTimeText);
}

// Succeeds without writing when buffer is null. Otherwise the routine fills a whole sector, so the
// buffer needs that much room; a fault during the filling is caught and gives FALSE.
BOOLEAN Fill(PVOID buffer, PLAT_GUARDED_ROUTINE fill) {
  if (buffer == nullptr) return TRUE;
  return MainGuardedCall(nullptr, fill, buffer) == 0;
}

}  // namespace

BOOLEAN ReadmeTextRead(PVOID, PVOID buffer, ULONGLONG, ULONGLONG) { return Fill(buffer, FillReadme); }
BOOLEAN RescueMarkRead(PVOID, PVOID buffer, ULONGLONG, ULONGLONG) { return Fill(buffer, FillRescueMark); }
