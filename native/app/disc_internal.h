// What the files of disc recording share: the run-wide verification mode and disc number,
// one call's state, and one disc's image.
#pragma once

#include "native/app/program_state.h"
#include "native/archive/tqfs_engine.h"
#include "native/cdfs/cdfs_gen.h"
#include "platform/cdrw/cdrw.h"

enum class DiscVerifyMode : uint8_t { Ask, All, None };
extern DiscVerifyMode VerifyMode;
extern ULONG DiscNumber;  // the next disc recorded in this run, from 1

constexpr ULONG kDiscPieceSectors = 32;
constexpr ULONG kDiscPieceBytes = kDiscPieceSectors * CDFS_SECTOR_SIZE;
constexpr ULONG kClosingSectors = 64;
constexpr ULONG kMinDiscSectors = 0x10000;
constexpr ULONG kReservedSectors = 0x1800;
constexpr ULONG kMaxDiscVolumeSectors = 0x80000;  // 1 GiB

// One call of RecordDiscs.
struct DiscRun {
  MainContext* context;
  HANDLE recorder;
  PTQFS_HANDLE engine;
  const char* kindWord;
  UCHAR* layout;
  UCHAR* buffer;
  WCHAR* volumeName;
  char* nameBuffer;
  bool rescue;
  const char* taskText;  // in the abort prompts
  LONG labelNumber;
  ULONG filesSoFar;      // volume files put on discs by this call
  UCHAR media[NTCDREC_MEDIA_SIZE];
};

// The context of one volume file's callback: the engine, and what the retry after a
// volume-full first pull needs.
struct DiscVolume {
  PTQFS_HANDLE engine;
  ULONGLONG size;
  BOOLEAN newDisc;
  BOOLEAN firstPull;
};

// One disc: its image, its volume files and what the write loop counted.
struct DiscImage {
  CdfsInfo info;
  bool laidOut;          // info was set up by CdfsInit
  DiscVolume* volumes;
  ULONG volumeCount;
  ULONG sent;
  ULONG completed;
  ULONG* pieceCrcs;      // CRC-32 of every 32-sector piece written
  ULONG pieceCapacity;
  bool finished;         // the track and the session were closed
};

// Media check until a usable disc is loaded; false when the user aborted. afterRefusal: the
// disc loaded was refused as too small, so the erase or change prompt comes first.
bool LoadUsableDisc(DiscRun& run, bool afterRefusal);

// The volume files a backup disc of that capacity carries after filesSoFar others: all but the
// last of the largest size. It ends before a number with more digits than its first one.
struct DiscVolumePlan {
  ULONG count;
  ULONG lastSectors;
};
DiscVolumePlan PlanDiscVolumes(ULONG filesSoFar, ULONG capacity);

enum class DiscImageResult { Ready, TooSmall, Aborted };
// Builds the disc's image (fresh DiscImage); Aborted after its message.
DiscImageResult BuildDiscImage(DiscRun& run, DiscImage& image);
void ReleaseDiscImage(DiscImage& image);

// Streams the image onto the disc, 32 sectors a write, and finishes the disc (image.finished;
// a failed close is shown with its status).
void WriteDisc(DiscRun& run, DiscImage& image);

// Asks, by VerifyMode, whether the disc just recorded is read back.
bool VerifyPrompt();
// Loads the disc and reads back every sector sent, comparing each piece; false after its message.
bool VerifyDisc(DiscRun& run, DiscImage& image);

ULONG DiscCrc32(const UCHAR* data, ULONG length);

// CdfsReadCallback functions of the two text files, and of a volume file (context DiscVolume).
BOOLEAN ReadmeTextRead(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length);
BOOLEAN RescueMarkRead(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length);
BOOLEAN DiscVolumeRead(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length);

inline bool IsEsc(WCHAR key) { return key == 0x1B; }
inline bool IsLetter(WCHAR key, char upper) { return key == (WCHAR)upper || key == (WCHAR)(upper + 0x20); }

// Frees a block of the default heap; nothing for none.
void DiscFree(void* block);
