// Run-time library of the NT native interface: heaps (implemented by the
// machine), and the pure string, code-page, time and memory routines.
#pragma once

#include <cstring>

#include "platform/nt/ntdef.h"
#include "platform/nt/ntstatus.h"

extern "C" {

typedef WCHAR* PWCH;
typedef const WCHAR* PCWCH;
typedef const CHAR* PCCH;
typedef const STRING* PCSTRING;
typedef const ANSI_STRING* PCANSI_STRING;
typedef const OEM_STRING* PCOEM_STRING;

// ---- heaps ---------------------------------------------------------------------

#define HEAP_NO_SERIALIZE             0x00000001u
#define HEAP_GROWABLE                 0x00000002u
#define HEAP_GENERATE_EXCEPTIONS      0x00000004u
#define HEAP_ZERO_MEMORY              0x00000008u
#define HEAP_REALLOC_IN_PLACE_ONLY    0x00000010u
#define HEAP_TAIL_CHECKING_ENABLED    0x00000020u
#define HEAP_FREE_CHECKING_ENABLED    0x00000040u
#define HEAP_DISABLE_COALESCE_ON_FREE 0x00000080u
#define HEAP_CREATE_ALIGN_16          0x00010000u
#define HEAP_CREATE_ENABLE_TRACING    0x00020000u

// Zero reserve and commit sizes take the platform's defaults; a null Lock
// takes its own serialization. Returns the heap handle or null.
PVOID NTAPI RtlCreateHeap(ULONG Flags, PVOID HeapBase, SIZE_T ReserveSize, SIZE_T CommitSize, PVOID Lock,
                          PVOID Parameters);
PVOID NTAPI RtlDestroyHeap(PVOID HeapHandle);
PVOID NTAPI RtlAllocateHeap(PVOID HeapHandle, ULONG Flags, SIZE_T Size);
BOOLEAN NTAPI RtlFreeHeap(PVOID HeapHandle, ULONG Flags, PVOID BaseAddress);
PVOID NTAPI RtlReAllocateHeap(PVOID HeapHandle, ULONG Flags, PVOID BaseAddress, SIZE_T Size);
SIZE_T NTAPI RtlSizeHeap(PVOID HeapHandle, ULONG Flags, PVOID BaseAddress);

// ---- memory ---------------------------------------------------------------------

// Number of leading bytes that are equal, at most Length.
SIZE_T NTAPI RtlCompareMemory(const VOID* Source1, const VOID* Source2, SIZE_T Length);
inline void NTAPI RtlZeroMemory(PVOID Destination, SIZE_T Length) { std::memset(Destination, 0, Length); }
inline void NTAPI RtlFillMemory(PVOID Destination, SIZE_T Length, UCHAR Fill) {
  std::memset(Destination, Fill, Length);
}
inline void NTAPI RtlCopyMemory(PVOID Destination, const VOID* Source, SIZE_T Length) {
  std::memcpy(Destination, Source, Length);
}
inline void NTAPI RtlMoveMemory(PVOID Destination, const VOID* Source, SIZE_T Length) {
  std::memmove(Destination, Source, Length);
}

// ---- counted strings ------------------------------------------------------------

// By reference: Buffer = Source, Length = bytes before the terminator,
// MaximumLength = Length + terminator. A null Source gives an empty string.
void NTAPI RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
void NTAPI RtlInitAnsiString(PANSI_STRING DestinationString, PCSTR SourceString);
void NTAPI RtlInitString(PSTRING DestinationString, PCSTR SourceString);

// Strings made with Allocate = TRUE are released with the matching Free.
void NTAPI RtlFreeUnicodeString(PUNICODE_STRING UnicodeString);
void NTAPI RtlFreeAnsiString(PANSI_STRING AnsiString);

void NTAPI RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString);
NTSTATUS NTAPI RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source);
NTSTATUS NTAPI RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source);
LONG NTAPI RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
BOOLEAN NTAPI RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);
BOOLEAN NTAPI RtlPrefixUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive);

WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR SourceCharacter);
WCHAR NTAPI RtlDowncaseUnicodeChar(WCHAR SourceCharacter);
// Destination may be Source itself (upper-casing in place). Without
// Allocate the destination's buffer must hold Source->Length bytes, else
// STATUS_BUFFER_OVERFLOW.
NTSTATUS NTAPI RtlUpcaseUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString,
                                      BOOLEAN AllocateDestinationString);
NTSTATUS NTAPI RtlDowncaseUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString,
                                        BOOLEAN AllocateDestinationString);

// ANSI (code page 1252) and OEM (code page 437) conversions, one byte per
// character; characters without a mapping become '?'. The results carry a
// terminator when the buffer has room for it.
NTSTATUS NTAPI RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString, PCANSI_STRING SourceString,
                                            BOOLEAN AllocateDestinationString);
NTSTATUS NTAPI RtlUnicodeStringToAnsiString(PANSI_STRING DestinationString, PCUNICODE_STRING SourceString,
                                            BOOLEAN AllocateDestinationString);
NTSTATUS NTAPI RtlOemStringToUnicodeString(PUNICODE_STRING DestinationString, PCOEM_STRING SourceString,
                                           BOOLEAN AllocateDestinationString);
NTSTATUS NTAPI RtlUnicodeStringToOemString(POEM_STRING DestinationString, PCUNICODE_STRING SourceString,
                                           BOOLEAN AllocateDestinationString);

// Counted conversions without terminators; sizes in bytes. Converts what
// fits and reports the bytes written.
NTSTATUS NTAPI RtlMultiByteToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                                      PCCH MultiByteString, ULONG BytesInMultiByteString);
NTSTATUS NTAPI RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                      PULONG BytesInMultiByteString, PCWCH UnicodeString, ULONG BytesInUnicodeString);
NTSTATUS NTAPI RtlOemToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                                PCCH OemString, ULONG BytesInOemString);
NTSTATUS NTAPI RtlUnicodeToOemN(PCHAR OemString, ULONG MaxBytesInOemString, PULONG BytesInOemString,
                                PCWCH UnicodeString, ULONG BytesInUnicodeString);

// ---- time fields ------------------------------------------------------------------

typedef SHORT CSHORT;

typedef struct _TIME_FIELDS {
  CSHORT Year;          // 1601 ...
  CSHORT Month;         // 1 .. 12
  CSHORT Day;           // 1 .. 31
  CSHORT Hour;          // 0 .. 23
  CSHORT Minute;        // 0 .. 59
  CSHORT Second;        // 0 .. 59
  CSHORT Milliseconds;  // 0 .. 999
  CSHORT Weekday;       // 0 = Sunday
} TIME_FIELDS, *PTIME_FIELDS;

static_assert(sizeof(TIME_FIELDS) == 16);

// Time: 100 ns units since 1 January 1601. A negative time gives 1601-01-01.
void NTAPI RtlTimeToTimeFields(PLARGE_INTEGER Time, PTIME_FIELDS TimeFields);
// Weekday is ignored; FALSE for fields out of range.
BOOLEAN NTAPI RtlTimeFieldsToTime(PTIME_FIELDS TimeFields, PLARGE_INTEGER Time);

}  // extern "C"
