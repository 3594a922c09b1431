// Registry keys and values of the NT native interface.
#pragma once

#include "platform/nt/ntdef.h"
#include "platform/nt/ntioapi.h"

extern "C" {

#define KEY_QUERY_VALUE        0x00000001u
#define KEY_SET_VALUE          0x00000002u
#define KEY_CREATE_SUB_KEY     0x00000004u
#define KEY_ENUMERATE_SUB_KEYS 0x00000008u
#define KEY_NOTIFY             0x00000010u
#define KEY_CREATE_LINK        0x00000020u
// The key-specific bits add up to 0x01 | 0x08 | 0x10 = 0x19, on top of the standard read rights.
#define KEY_READ    ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
// The key-specific bits are 0x02 | 0x04 = 0x06. Nothing here allows reading, so a caller that does
// both must combine this with KEY_READ.
#define KEY_WRITE   ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
// KEY_READ has already dropped SYNCHRONIZE, so this is the same mask as KEY_READ.
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
// All six key-specific bits give 0x3F. The mask matters here because STANDARD_RIGHTS_ALL includes
// SYNCHRONIZE on NT, a right that keys do not use.
#define KEY_ALL_ACCESS                                                                                        \
  ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | \
    KEY_NOTIFY | KEY_CREATE_LINK) & ~SYNCHRONIZE)

// Value types.
#define REG_NONE                0u
#define REG_SZ                  1u
#define REG_EXPAND_SZ           2u
#define REG_BINARY              3u
#define REG_DWORD               4u
// Same number as REG_DWORD, so a switch cannot have a case for both.
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN    5u
#define REG_LINK                6u
#define REG_MULTI_SZ            7u
#define REG_RESOURCE_LIST       8u
#define REG_QWORD               11u

// Create options and dispositions of NtCreateKey.
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE     0x00000001u
// Written to Disposition by the call, whereas the REG_OPTION values are passed in; both sets use
// the number 1.
#define REG_CREATED_NEW_KEY     0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// Selects which of the record layouts below the query and enumerate calls write. The fixed
// underlying type keeps the argument four bytes wide.
typedef enum _KEY_VALUE_INFORMATION_CLASS : uint32_t {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2
} KEY_VALUE_INFORMATION_CLASS;

// Name is counted, not terminated, and runs past the declared array. A four-character name needs
// 12 + 8 = 20 bytes, so size buffers from the offset of Name, not from sizeof.
typedef struct _KEY_VALUE_BASIC_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG NameLength;  // bytes
  WCHAR Name[1];
} KEY_VALUE_BASIC_INFORMATION, *PKEY_VALUE_BASIC_INFORMATION;

// The data follows the name in the same buffer and must be reached through DataOffset, since its
// place varies with NameLength.
typedef struct _KEY_VALUE_FULL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataOffset;  // bytes from the record's start
  ULONG DataLength;
  ULONG NameLength;
  WCHAR Name[1];
} KEY_VALUE_FULL_INFORMATION, *PKEY_VALUE_FULL_INFORMATION;

// Carries no name, which suits a caller that already asked by name. A REG_DWORD takes 12 + 4 = 16
// bytes.
typedef struct _KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
} KEY_VALUE_PARTIAL_INFORMATION, *PKEY_VALUE_PARTIAL_INFORMATION;

// Callers size and parse raw buffers with these offsets: three ULONG fields make 12 bytes, five
// make 20.
static_assert(offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) == 12);
static_assert(offsetof(KEY_VALUE_FULL_INFORMATION, Name) == 20);
static_assert(offsetof(KEY_VALUE_BASIC_INFORMATION, Name) == 12);

NTSTATUS NTAPI NtOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes);
NTSTATUS NTAPI NtCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                           ULONG TitleIndex, PUNICODE_STRING Class, ULONG CreateOptions, PULONG Disposition);
// Too small a buffer: STATUS_BUFFER_TOO_SMALL (no room for the header) or
// STATUS_BUFFER_OVERFLOW (header filled, data cut); ResultLength tells the
// size needed.
NTSTATUS NTAPI NtQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                               KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                               ULONG Length, PULONG ResultLength);
// Index counts from 0; callers step it up until STATUS_NO_MORE_ENTRIES.
NTSTATUS NTAPI NtEnumerateValueKey(HANDLE KeyHandle, ULONG Index, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                   PVOID KeyValueInformation, ULONG Length, PULONG ResultLength);
// DataSize is in bytes, and for string types it should include the terminator.
NTSTATUS NTAPI NtSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex, ULONG Type, PVOID Data,
                             ULONG DataSize);
NTSTATUS NTAPI NtDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName);
NTSTATUS NTAPI NtDeleteKey(HANDLE KeyHandle);
NTSTATUS NTAPI NtFlushKey(HANDLE KeyHandle);

}  // extern "C"
