// Engine status codes: the last status and the text of every code.
#include "native/archive/tqfs_status.h"

#include "native/env/env.h"

namespace {

struct StatusRow {
  TQFS_STATUS code;
  const CHAR* text;
};

// Looked up in the list's order; the first row with an equal code wins.
const StatusRow kStatusTable[] = {
#define TQFS_STATUS_CODE(name, code, text) {code, text},
#define TQFS_STATUS_NOTE(name, code)
#define TQFS_STATUS_PASSED(code, text) {code, text},
#include "native/archive/tqfs_status_list.h"
#undef TQFS_STATUS_CODE
#undef TQFS_STATUS_NOTE
#undef TQFS_STATUS_PASSED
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
