// Engine status codes: the last status and the text of every code.
#include "native/archive/tqfs_status.h"

#include "native/env/env.h"

namespace {

struct StatusRow {
  TQFS_STATUS code;
  const CHAR* text;
};

// Looked up in this order; the first row with an equal code wins.
const StatusRow kStatusTable[] = {
    {0x0BCE0002u, "Expected status doesn't match with current status in backup file."},
    {0x8BCE0001u, "File not found and can't be included in backup."},
    {0x8BCE0002u, "Max file size reached."},
    {0xCBCE0002u, "Failed to allocate memory."},
    {0xCBCE0003u, "Handle to TQFS is not assigned."},
    {0xCBCE0004u, "TQFS entered into invalid state."},
    {0xCBCE0005u, "Operation is valid, but not supported."},
    {0xCBCE0006u, "Handle to TQFS header is not assigned."},
    {0xCBCE0007u, "Handle to MFS structure is not assigned."},
    {0xCBCE0008u, "Handle to some parameter is not assigned."},
    {0xCBCE0009u, "Invalid property type."},
    {0xCBCE000Bu, "Operation is not allowed because MFS was finalized."},
    {0xCBCE000Cu, "MFS structure was corrupted."},
    {0xCBCE000Du, "Property was corrupted."},
    {0xCBCE000Eu, "TQGS header was corrupted."},
    {0xCBCE000Fu, "File index is out of bounds."},
    {0xCBCE0010u, "Invalid file type."},
    {0xCBCE0012u, "Property index is out of bounds."},
    {0xCBCE0013u, "Can't open backup file."},
    {0xCBCE0014u, "The specified file is not backup file."},
    {0xCBCE0015u, "The specified property cannot be found."},
    {0xCBCE0016u, "Invalid operation."},
    {0xCBCE0017u, "File is larger than its length."},
    {0xCBCE0018u, "Max file size is not enough to create/restore backup."},
    {0xCBCE0019u, "Unknown extension of backup file."},
    {0xCBCE001Au, "File represent backup file, but it is not equal to current backup."},
    {0xCBCE001Bu, "User canceled backup/restore."},
    {0xCBCE001Cu, "Compressed block was corrupted."},
    {0xCBCE0101u, "Backup input/output buffer was corrupted."},
    {0xCBCE0102u, "Unfinished write to backup file detected."},
    {0xCBCE0103u, "Unexpected write to backup file detected."},
    {0xCBCE0105u, "Unfinished read from backup file detected."},
    {0xCBCE0106u, "Unexpected read from backup file detected."},
    {0xCBCE0107u, "End of backup file reached when expecting for some data."},
    {0x00000000u, "Ok"},
    {0xC000000Du, "Some parameter is invalid."},
    {0xC0000022u, "Access denied to the specified file."},
    {0xC0000034u, "File not found."},
    {0xC0000035u, "File is already exists."},
    {0xC0000043u, "Sharing violation occured for the specified file."},
    {0xC000009Cu, "Device read/write data error."},
    {0xC0000121u, "Can't delete the specified file."},
};

// Prefixes of a known code's text, and the texts of an unknown code, by severity.
const CHAR* const kKnownPrefix[4] = {"", "INFORMATION: ", "WARNING: ", "ERROR: "};
const CHAR* const kUnknownText[4] = {
    "UNDEFINED SUCCESSFUL STATUS: code=0x", "UNDEFINED INFORMATION STATUS: code=0x",
    "UNDEFINED WARNING STATUS: code=0x", "UNDEFINED ERROR STATUS: code=0x"};

TQFS_STATUS g_lastStatus = 0;
CHAR g_statusText[TQFS_STATUS_TEXT_SIZE];

// Appends text to the buffer at *at, keeping room for the terminator.
void Put(ULONG* at, const CHAR* text) {
  while (*text != 0 && *at + 1 < TQFS_STATUS_TEXT_SIZE) g_statusText[(*at)++] = *text++;
}

// Lower-case hexadecimal without leading zeros, as "%x" prints it.
void PutHex(ULONG* at, ULONG value) {
  CHAR digits[9];
  int count = 0;
  do {
    digits[count++] = "0123456789abcdef"[value & 15];
    value >>= 4;
  } while (value != 0);
  CHAR text[9];
  for (int i = 0; i < count; i++) text[i] = digits[count - 1 - i];
  text[count] = 0;
  Put(at, text);
}

}  // namespace

TQFS_STATUS TQFSSwapLastStatus(TQFS_STATUS status) {
  const TQFS_STATUS previous = g_lastStatus;
  g_lastStatus = status;
  return previous;
}

TQFS_STATUS TQFSSetLastStatus(TQFS_STATUS status) {
  g_lastStatus = status;
  return status;
}

TQFS_STATUS TQFSGetLastStatus(void) { return g_lastStatus; }

const CHAR* TQFSStatusText(TQFS_STATUS status) {
  const ULONG severity = TQFS_SEVERITY(status);
  ULONG at = 0;
  const StatusRow* row = nullptr;
  for (const StatusRow& candidate : kStatusTable) {
    if (candidate.code == status) {
      row = &candidate;
      break;
    }
  }
  if (row != nullptr) {
    Put(&at, kKnownPrefix[severity]);
    Put(&at, row->text);
  } else {
    Put(&at, kUnknownText[severity]);
    PutHex(&at, status);
    Put(&at, ".");
  }
  g_statusText[at] = 0;
  return g_statusText;
}

VOID TQFSClearProgressLine(void) {
  // "\r", 77 blanks, "\r": as wide as the widest progress line.
  static const CHAR kErase[] =
      "\r                                                                             \r";
  static_assert(sizeof(kErase) == 77 + 3);
  EnvPrintf("%s", kErase);
}
