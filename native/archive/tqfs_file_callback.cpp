// The default volume I/O routine: reads the volume files of a restore handle.
#include "native/archive/tqfs_file_callback.h"

#include "native/archive/tqfs_handle.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Opens, reads and closes one volume file, keeping its handle in the context between calls. A read
// opens the file itself when the context holds no open handle, so no separate open has to come
// first.
const NTSTATUS kEndOfFile = (NTSTATUS)0xC0000011u;

TQFS_STATUS OpenVolume(PTQFS_FILE_CONTEXT context) {
  PCWSTR path = TQFSNtPath(&context->FileName);
  if (path == nullptr) return TQFSGetLastStatus();
  HANDLE file = TQFS_NO_HANDLE;
  if (!NT_SUCCESS(EnvFileOpenW(path, 0x80000000u, 1u, &file))) {
    context->hFile = TQFS_NO_HANDLE;
    return TQFS_STATUS_CANT_OPEN;
  }
  context->hFile = file;
  return TQFS_STATUS_OK;
}

}  // namespace

TQFS_STATUS TQFSFileCallback(PVOID contextPointer, ULONG operation, PVOID buffer, ULONG length, PULONG done) {
  PTQFS_FILE_CONTEXT context = (PTQFS_FILE_CONTEXT)contextPointer;
  // Cleared ahead of every check, so a failed call leaves 0 here; the count is stored only after a
  // successful read.
  if (done != nullptr) *done = 0;
  if (context == nullptr) return TQFS_STATUS_NO_PARAMETER;
  switch (operation) {
    case TQFS_VOLUME_OPEN:
      return OpenVolume(context);
    case TQFS_VOLUME_READ: {
      if (!TQFSHandleOpen(context->hFile)) {
        const TQFS_STATUS status = OpenVolume(context);
        if (status == TQFS_STATUS_CANT_OPEN)
          EnvPrintf("\n\rERROR: \"%s\": Cannot open backup file!\n\r", TQFSPrintablePath(TQFSNtPath(&context->FileName)));
        if (TQFS_FAILED(status)) return status;
      }
      ULONG count = 0;
      const NTSTATUS status = EnvFileRead(context->hFile, buffer, length, &count);
      if (NT_SUCCESS(status)) {
        if (done != nullptr) *done = count;
        return TQFS_STATUS_OK;
      }
      // End of file and statuses of lower severity go back without a message. The framing reader
      // takes end of file as the end of the stream and still uses what its ring holds.
      if (TQFS_SEVERITY(status) == 3 && status != kEndOfFile) {
        PCWSTR path = TQFSNtPath(&context->FileName);
        if (path == nullptr) return TQFSGetLastStatus();
        EnvPrintf("\n\rERROR: \"%s\": Cannot read information from backup file!\n\r", TQFSPrintablePath(path));
      }
      return (TQFS_STATUS)status;
    }
    case TQFS_VOLUME_CLOSE: {
      if (!TQFSHandleOpen(context->hFile)) return TQFS_STATUS_OK;
      const NTSTATUS status = EnvFileClose(context->hFile);
      // A failed close keeps hFile, so the handle is not lost and the close can be repeated.
      if (!NT_SUCCESS(status)) return (TQFS_STATUS)status;
      context->hFile = TQFS_NO_HANDLE;
      return TQFS_STATUS_OK;
    }
    default:
      return TQFS_STATUS_OK;
  }
}
