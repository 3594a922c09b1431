// Writing one disc: its image streamed in 32-sector pieces, 64 zero sectors, the finish.
#include "native/app/disc_internal.h"
#include "native/app/main_guard.h"
#include "native/env/env.h"
#include "platform/nt/ntrtl.h"

namespace {

struct WriteLoop {
  DiscRun* run;
  DiscImage* image;
  ULONG sector;
  bool failed;  // a write failed or moved fewer bytes than asked
};

// One 32-sector piece from the write buffer; its CRC is kept for the read-back.
bool WritePiece(WriteLoop& loop) {
  DiscImage& image = *loop.image;
  UCHAR* buffer = loop.run->buffer;
  const ULONG piece = loop.sector / kDiscPieceSectors;
  if (piece < image.pieceCapacity) image.pieceCrcs[piece] = DiscCrc32(buffer, kDiscPieceBytes);
  image.sent += kDiscPieceSectors;
  const ULONGLONG offset = static_cast<ULONGLONG>(loop.sector) * CDFS_SECTOR_SIZE;
  ULONG bytes = kDiscPieceBytes;
  const NTSTATUS status = NtCdRec_Write(loop.run->recorder, buffer, kDiscPieceBytes, static_cast<ULONG>(offset),
                                        static_cast<ULONG>(offset >> 32), &bytes);
  EnvDbgPrint("Lba %x, Status %x, returned %x", loop.sector, status, bytes);
  if (!StatusSucceeded(status) || bytes != kDiscPieceBytes || piece >= image.pieceCapacity) {
    loop.failed = true;
    return false;
  }
  image.completed += kDiscPieceSectors;
  loop.sector += kDiscPieceSectors;
  return true;
}

void StreamImage(void* context) {
  WriteLoop& loop = *static_cast<WriteLoop*>(context);
  UCHAR* buffer = loop.run->buffer;
  for (;;) {
    ULONG read = 0;
    const NTSTATUS status = CdfsReadSectors(&loop.image->info, loop.sector, kDiscPieceSectors, buffer, &read);
    if (!StatusSucceeded(status) || read == 0) break;
    if (read < kDiscPieceSectors) RtlZeroMemory(buffer + read * CDFS_SECTOR_SIZE, (kDiscPieceSectors - read) * CDFS_SECTOR_SIZE);
    if (!WritePiece(loop)) return;
  }
  RtlZeroMemory(buffer, kDiscPieceBytes);
  for (ULONG i = 0; i < kClosingSectors / kDiscPieceSectors; ++i)
    if (!WritePiece(loop)) return;
}

}  // namespace

void WriteDisc(DiscRun& run, DiscImage& image) {
  EnvPrintf("Recording %s to disk %d\n", run.kindWord, DiscNumber);
  ++DiscNumber;
  const NTSTATUS prepared = NtCdRec_PrepareForStreaming(run.recorder, 0, 0xFFFFFFFFu, 0);
  if (!StatusSucceeded(prepared)) EnvDbgPrint("PrepareForStreaming: %#x\n", prepared);
  WriteLoop loop{&run, &image, 0, false};
  // A fault anywhere in the loop ends it as if the data had ended; the counts tell the rest.
  MainGuardedCall(nullptr, StreamImage, &loop);
  EnvPrintf("\nFinalizing disk, please wait...\n\n");
  EnvDbgPrint("Closing track...\n");
  NTSTATUS status = NtCdRec_CloseLastTrack(run.recorder);
  if (!StatusSucceeded(status)) {
    // A session cannot be closed over an open track: the disc is not finished either way.
    EnvPrintf("Closing track failed with status %#x\n", status);
    image.finished = false;
    return;
  }
  EnvDbgPrint("Closing session...\n");
  status = NtCdRec_CloseLastSession(run.recorder);
  if (!StatusSucceeded(status)) EnvPrintf("Closing session failed with status %#x\n", status);
  image.finished = StatusSucceeded(status);
}
