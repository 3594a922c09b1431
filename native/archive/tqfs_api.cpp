// The entry points a backup uses to describe its objects and to look at the archive header.
#include "native/archive/tqfs_api.h"

#include <cstring>

#include "native/archive/tqfs_header.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_status.h"
#include "native/archive/tqfs_step.h"
#include "native/env/env.h"

namespace {

// Properties may be set only on a backup handle before its first TQFSRead.
bool MayDescribe(PTQFS_HANDLE handle) {
  return (handle->ulMode & TQFS_MODE_BACKUP) != 0 && (handle->ulState & TQFS_PHASE_HEADER) != 0 &&
         (handle->ulState & TQFS_FLAG_NOT_STARTED) != 0;
}

// An owned, terminated copy of a description; empty (no buffer) when there is none.
TQFS_STATUS CopyDescription(PUNICODE_STRING out, PCUNICODE_STRING description) {
  // Emptied before anything can fail, so on return out is either empty or owns its buffer.
  out->Buffer = nullptr;
  out->Length = out->MaximumLength = 0;
  if (description->Buffer == nullptr || description->Length == 0) return TQFS_STATUS_OK;
  // Length counts bytes without a terminator. The two extra bytes stay zero from ENV_MEM_ZERO and
  // end the string: ten characters have Length 20 and take 22 bytes.
  PWSTR copy = (PWSTR)EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, (ULONG)description->Length + 2);
  if (copy == nullptr) return TQFS_STATUS_NO_MEMORY;
  memcpy(copy, description->Buffer, description->Length);
  out->Buffer = copy;
  out->Length = description->Length;
  out->MaximumLength = (USHORT)(description->Length + 2);
  return TQFS_STATUS_OK;
}

}  // namespace

TQFS_STATUS TQFSAddObject(PTQFS_HANDLE handle, PCUNICODE_STRING name) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  // The first object creates the table. From then on the two property setters write to the object
  // table instead of the archive header, so properties meant for the header must be set before
  // this call.
  if (handle->pMfs == nullptr) {
    handle->pMfs = MFSCreate();
    if (handle->pMfs == nullptr) return TQFSGetLastStatus();
  }
  const TQFS_STATUS status = MFSAddObject(handle->pMfs, name, TRUE);
  // A name that is not included counts as a warning, yet its status still goes back to the caller.
  if (status == TQFS_STATUS_FILE_NOT_INCLUDED) handle->ulWarnings++;
  return TQFSSetLastStatus(status);
}

TQFS_STATUS TQFSSetStringProperty(PTQFS_HANDLE handle, PCUNICODE_STRING name, PCUNICODE_STRING value,
                                  BOOLEAN engine) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  if (!MayDescribe(handle)) return TQFSSetLastStatus(TQFS_STATUS_INVALID_OPERATION);
  if (handle->pMfs != nullptr) return TQFSSetLastStatus(MFSSetObjectString(handle->pMfs, name, value, engine));
  return TQFSSetLastStatus(TQFSPropAddString(handle->Header.pProperties, name, value, engine));
}

TQFS_STATUS TQFSSetBinaryProperty(PTQFS_HANDLE handle, PCUNICODE_STRING name, const VOID* data, ULONG length,
                                  BOOLEAN engine) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  if (!MayDescribe(handle)) return TQFSSetLastStatus(TQFS_STATUS_INVALID_OPERATION);
  if (handle->pMfs != nullptr)
    return TQFSSetLastStatus(MFSSetObjectBinary(handle->pMfs, name, data, length, engine));
  return TQFSSetLastStatus(TQFSPropAddBinary(handle->Header.pProperties, name, data, length, engine));
}

// Returns the earlier setting so that a caller can put it back afterwards. A null handle also
// gives FALSE and leaves the last status alone.
BOOLEAN TQFSShowProgress(PTQFS_HANDLE handle, BOOLEAN on) {
  if (handle == nullptr) return FALSE;
  const BOOLEAN previous = handle->Progress.bDisplay;
  handle->Progress.bDisplay = on ? 1 : 0;
  return previous;
}

TQFS_STATUS TQFSGetArchiveInfo(PTQFS_HANDLE handle, PTQFS_HEADER header) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  if (header == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  // Cleared before the read, so that a failure there cannot leave an old magic looking like a
  // result. The other fields are still untouched at that point.
  memset(header->szMagic, 0, sizeof(header->szMagic));
  if (handle->ulMode & TQFS_MODE_RESTORE) {
    const TQFS_STATUS status = TQFSRead(handle, TQFS_FLAG_NOT_STARTED | TQFS_PHASE_MFS, nullptr, 0, nullptr);
    if (TQFS_FAILED(status)) return TQFSSetLastStatus(status);
  }
  memcpy(header, &handle->Header, sizeof(TQFS_HEADER));
  // The block copy brought over the handle's own pointers. They are dropped before anything can
  // fail, because TQFSHeaderFree below would otherwise release the description and properties the
  // handle still uses. On success the caller's header owns separate copies.
  header->usDescription.Buffer = nullptr;
  header->usDescription.Length = header->usDescription.MaximumLength = 0;
  header->pProperties = nullptr;
  TQFS_STATUS status = CopyDescription(&header->usDescription, &handle->Header.usDescription);
  if (TQFS_SUCCESS(status)) {
    header->pProperties = TQFSPropCreate();
    if (header->pProperties == nullptr)
      status = TQFS_STATUS_NO_MEMORY;
    else
      TQFSPropCopy(header->pProperties, handle->Header.pProperties);
  }
  if (TQFS_FAILED(status)) TQFSHeaderFree(header);
  return TQFSSetLastStatus(status);
}

// Copies from the handle's header as it stands and, unlike TQFSGetArchiveInfo, does not read the
// archive first, so a restore handle needs its header read beforehand. The caller owns the buffer.
// Without a description the result is an empty string and TQFS_STATUS_OK.
TQFS_STATUS TQFSGetComment(PTQFS_HANDLE handle, PUNICODE_STRING comment) {
  if (handle == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
  if (comment == nullptr) return TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
  return TQFSSetLastStatus(CopyDescription(comment, &handle->Header.usDescription));
}

PMFS_FIND_CONTEXT TQFSFindFirstObject(PTQFS_HANDLE handle, PCUNICODE_STRING mask, PTQFS_OBJECT_FIND_DATA findData) {
  if (handle == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_HANDLE);
    return nullptr;
  }
  // A restore handle reads the archive up to the end of its object table here.
  const TQFS_STATUS status = MFSPrepare(handle);
  // pMfs is used only once MFSPrepare has succeeded. The null return carries no reason itself, so
  // the status is kept as the last status. A context that is returned is closed with
  // TQFSFindClose.
  if (TQFS_FAILED(status)) {
    TQFSSetLastStatus(status);
    return nullptr;
  }
  return MFSFindFirst(handle->pMfs, mask, findData);
}

TQFS_STATUS TQFSFindClose(PMFS_FIND_CONTEXT context) { return TQFSSetLastStatus(MFSFindClose(context)); }
