// The platform's error codes (GetLastError, registry results) that this layer produces.
#pragma once

// Gives the numeric values of the platform's error codes, which the layer hands out through the
// last error or as results. Programs compare against these numbers, so a value must stay equal to
// the platform's. The list runs in rising order except at two places, 120 before 112 and 1117
// before 1004, so look by name before adding one.
#define ERROR_SUCCESS                0L
#define ERROR_INVALID_FUNCTION       1L
#define ERROR_FILE_NOT_FOUND         2L
#define ERROR_PATH_NOT_FOUND         3L
#define ERROR_ACCESS_DENIED          5L
#define ERROR_INVALID_HANDLE         6L
#define ERROR_NOT_ENOUGH_MEMORY      8L
#define ERROR_INVALID_DATA           13L
#define ERROR_NOT_SAME_DEVICE        17L
#define ERROR_WRITE_PROTECT          19L
#define ERROR_NOT_READY              21L
#define ERROR_BAD_LENGTH             24L
#define ERROR_SHARING_VIOLATION      32L
#define ERROR_HANDLE_EOF             38L
#define ERROR_NOT_SUPPORTED          50L
// CreateFileW sets this when CREATE_NEW meets an existing name; ERROR_ALREADY_EXISTS instead goes
// with a valid handle.
#define ERROR_FILE_EXISTS            80L
#define ERROR_INVALID_PARAMETER      87L
#define ERROR_CALL_NOT_IMPLEMENTED   120L
#define ERROR_DISK_FULL              112L
#define ERROR_INSUFFICIENT_BUFFER    122L
#define ERROR_INVALID_NAME           123L
#define ERROR_DIR_NOT_EMPTY          145L
#define ERROR_BAD_PATHNAME           161L
#define ERROR_ALREADY_EXISTS         183L
#define ERROR_MORE_DATA              234L
#define ERROR_DIRECTORY              267L
#define ERROR_MR_MID_NOT_FOUND       317L
#define ERROR_OPERATION_ABORTED      995L
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#define ERROR_IO_DEVICE              1117L
#define ERROR_INVALID_FLAGS          1004L
#define ERROR_NOT_ALL_ASSIGNED       1300L
#define ERROR_NO_SUCH_PRIVILEGE      1313L
#define ERROR_PRIVILEGE_NOT_HELD     1314L
#define ERROR_NO_SYSTEM_RESOURCES    1450L
