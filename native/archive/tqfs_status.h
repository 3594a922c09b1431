// Engine status codes, the engine's last status and the texts of the codes.
#pragma once

#include "native/archive/tqfs_types.h"

#define TQFS_STATUS_OK 0x00000000u
#define TQFS_STATUS_EXPECTED_MISMATCH 0x0BCE0002u  // expected status doesn't match the backup file
#define TQFS_STATUS_NOT_COMPRESSED 0x0BCE0003u     // internal note: a block was kept raw
#define TQFS_STATUS_FILE_NOT_INCLUDED 0x8BCE0001u
#define TQFS_STATUS_MAX_FILE_SIZE 0x8BCE0002u
#define TQFS_STATUS_NO_MEMORY 0xCBCE0002u
#define TQFS_STATUS_NO_HANDLE 0xCBCE0003u
#define TQFS_STATUS_INVALID_STATE 0xCBCE0004u
#define TQFS_STATUS_NOT_SUPPORTED 0xCBCE0005u
#define TQFS_STATUS_NO_HEADER 0xCBCE0006u
#define TQFS_STATUS_NO_MFS 0xCBCE0007u
#define TQFS_STATUS_NO_PARAMETER 0xCBCE0008u
#define TQFS_STATUS_BAD_PROPERTY_TYPE 0xCBCE0009u
#define TQFS_STATUS_MFS_FINALIZED 0xCBCE000Bu
#define TQFS_STATUS_MFS_CORRUPT 0xCBCE000Cu
#define TQFS_STATUS_PROPERTY_CORRUPT 0xCBCE000Du
#define TQFS_STATUS_HEADER_CORRUPT 0xCBCE000Eu
#define TQFS_STATUS_FILE_INDEX 0xCBCE000Fu
#define TQFS_STATUS_BAD_FILE_TYPE 0xCBCE0010u
#define TQFS_STATUS_PROPERTY_INDEX 0xCBCE0012u
#define TQFS_STATUS_CANT_OPEN 0xCBCE0013u
#define TQFS_STATUS_NOT_BACKUP 0xCBCE0014u
#define TQFS_STATUS_PROPERTY_NOT_FOUND 0xCBCE0015u
#define TQFS_STATUS_INVALID_OPERATION 0xCBCE0016u
#define TQFS_STATUS_FILE_TOO_LARGE 0xCBCE0017u
#define TQFS_STATUS_MAX_SIZE_TOO_SMALL 0xCBCE0018u
#define TQFS_STATUS_UNKNOWN_EXTENSION 0xCBCE0019u
#define TQFS_STATUS_OTHER_BACKUP 0xCBCE001Au
#define TQFS_STATUS_CANCELLED 0xCBCE001Bu
#define TQFS_STATUS_BLOCK_CORRUPT 0xCBCE001Cu
#define TQFS_STATUS_IO_BUFFER_CORRUPT 0xCBCE0101u
#define TQFS_STATUS_UNFINISHED_WRITE 0xCBCE0102u
#define TQFS_STATUS_UNEXPECTED_WRITE 0xCBCE0103u
#define TQFS_STATUS_UNFINISHED_READ 0xCBCE0105u
#define TQFS_STATUS_UNEXPECTED_READ 0xCBCE0106u
#define TQFS_STATUS_END_OF_BACKUP 0xCBCE0107u

// Size of the one static buffer that holds the latest status text.
#define TQFS_STATUS_TEXT_SIZE 4096u

// Sets the last status and returns the one it replaced.
TQFS_STATUS TQFSSwapLastStatus(TQFS_STATUS status);
// Sets the last status and returns it.
TQFS_STATUS TQFSSetLastStatus(TQFS_STATUS status);
TQFS_STATUS TQFSGetLastStatus(void);

// Text of a code with its severity prefix ("WARNING: ...", "ERROR: ..."), or the undefined-status
// text with the code. Points at the static buffer, overwritten by the next call.
const CHAR* TQFSStatusText(TQFS_STATUS status);

// Erases the progress line ("\r", 77 blanks, "\r") before a message is printed on it.
VOID TQFSClearProgressLine(void);
