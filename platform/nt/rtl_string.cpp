// Counted-string routines of the run-time library: initialisation, copy,
// append, comparison, case mapping and the ANSI/OEM conversions.
#include <new>

#include "platform/nt/crt.h"
#include "platform/nt/ntrtl.h"

namespace {

// Length and MaximumLength are USHORT fields, so no larger byte count can be stored in a counted
// string.
constexpr ULONG kMaxCounted = 0xFFFF;

// Buffers made with Allocate = TRUE come from here and go back through the
// matching Free routine.
template <typename T>
T* AllocateChars(size_t count) {
  // A count of 0 still yields one element, so an empty text gets a real buffer. Failure comes back
  // as null rather than an exception, and callers turn it into STATUS_NO_MEMORY.
  return new (std::nothrow) T[count == 0 ? 1 : count];
}

using ByteToWide = WCHAR (*)(UCHAR);
using WideToByte = UCHAR (*)(WCHAR);

// Shared by the ANSI and OEM routines, which differ only in the convert function. Every failure
// returns before dest is touched, so a destination that is too small receives no partial text.
NTSTATUS BytesToUnicodeString(PUNICODE_STRING dest, const STRING* src, BOOLEAN allocate, ByteToWide convert) {
  // Two bytes for each source byte plus a two-byte terminator. The longest source accepted is
  // 32766 bytes, needing 65534; one more would need 65536, which a USHORT cannot hold.
  const ULONG needed = static_cast<ULONG>(src->Length) * 2 + 2;
  if (needed > kMaxCounted) return STATUS_INVALID_PARAMETER_2;
  if (allocate) {
    WCHAR* buffer = AllocateChars<WCHAR>(needed / 2);
    if (buffer == nullptr) return STATUS_NO_MEMORY;
    dest->Buffer = buffer;
    dest->MaximumLength = static_cast<USHORT>(needed);
  } else if (dest->MaximumLength < needed) {
    return STATUS_BUFFER_OVERFLOW;
  }
  for (USHORT i = 0; i < src->Length; ++i) dest->Buffer[i] = convert(static_cast<UCHAR>(src->Buffer[i]));
  dest->Buffer[src->Length] = 0;
  // Length leaves the terminator out, while the check above required room for it.
  dest->Length = static_cast<USHORT>(src->Length * 2);
  return STATUS_SUCCESS;
}

// A destination too small for the whole text gets what fits, terminated,
// and STATUS_BUFFER_OVERFLOW.
NTSTATUS UnicodeToBytesString(PSTRING dest, PCUNICODE_STRING src, BOOLEAN allocate, WideToByte convert) {
  const ULONG chars = src->Length / 2;
  const ULONG needed = chars + 1;
  if (needed > kMaxCounted) return STATUS_INVALID_PARAMETER_2;
  NTSTATUS status = STATUS_SUCCESS;
  // Counts the characters to convert and is lowered only when the caller's buffer is short. Five
  // characters into a 4-byte buffer give n = 3, then the terminator, Length 3 and
  // STATUS_BUFFER_OVERFLOW.
  ULONG n = chars;
  if (allocate) {
    CHAR* buffer = AllocateChars<CHAR>(needed);
    if (buffer == nullptr) return STATUS_NO_MEMORY;
    dest->Buffer = buffer;
    dest->MaximumLength = static_cast<USHORT>(needed);
  } else if (dest->MaximumLength < needed) {
    // Without room for even a terminator nothing can be written, and MaximumLength - 1 would wrap
    // around.
    if (dest->MaximumLength == 0) return STATUS_BUFFER_OVERFLOW;
    n = dest->MaximumLength - 1u;
    status = STATUS_BUFFER_OVERFLOW;
  }
  for (ULONG i = 0; i < n; ++i) dest->Buffer[i] = static_cast<CHAR>(convert(src->Buffer[i]));
  dest->Buffer[n] = 0;
  dest->Length = static_cast<USHORT>(n);
  return status;
}

// The map works one character to one character, so the result has exactly the source's length. No
// terminator is added: an allocated buffer has MaximumLength equal to Length, and readers must go
// by Length.
NTSTATUS MapCase(PUNICODE_STRING dest, PCUNICODE_STRING src, BOOLEAN allocate, WCHAR (*map)(WCHAR)) {
  const USHORT length = src->Length;
  if (allocate) {
    WCHAR* buffer = AllocateChars<WCHAR>(length / 2);
    if (buffer == nullptr) return STATUS_NO_MEMORY;
    dest->Buffer = buffer;
    dest->MaximumLength = length;
  } else if (dest->MaximumLength < length) {
    return STATUS_BUFFER_OVERFLOW;
  }
  // Character by character, so the destination may be the source itself.
  for (USHORT i = 0; i < length / 2; ++i) dest->Buffer[i] = map(src->Buffer[i]);
  dest->Length = length;
  return STATUS_SUCCESS;
}

// Returns STATUS_SUCCESS even when the text is cut, so a caller that cares must compare *written
// with twice srcBytes.
NTSTATUS BytesToWideN(PWCH dest, ULONG maxBytes, PULONG written, PCCH src, ULONG srcBytes, ByteToWide convert) {
  // Halving rounds down, so an odd limit never splits a character: with maxBytes 7 and five source
  // bytes, n is 3 and *written becomes 6.
  const ULONG n = maxBytes / 2 < srcBytes ? maxBytes / 2 : srcBytes;
  for (ULONG i = 0; i < n; ++i) dest[i] = convert(static_cast<UCHAR>(src[i]));
  if (written != nullptr) *written = n * 2;
  return STATUS_SUCCESS;
}

// Mirror of BytesToWideN: here srcBytes is halved to get characters, and *written equals the
// character count because each becomes one byte. Cutting is again not reported in the status.
NTSTATUS WideToBytesN(PCHAR dest, ULONG maxBytes, PULONG written, PCWCH src, ULONG srcBytes, WideToByte convert) {
  const ULONG n = maxBytes < srcBytes / 2 ? maxBytes : srcBytes / 2;
  for (ULONG i = 0; i < n; ++i) dest[i] = static_cast<CHAR>(convert(src[i]));
  if (written != nullptr) *written = n;
  return STATUS_SUCCESS;
}

}  // namespace

void NTAPI RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
  // The string only borrows the caller's text, which must outlive it. It must not go to
  // RtlFreeUnicodeString, and writing through Buffer is wrong if the text is constant.
  DestinationString->Buffer = const_cast<PWSTR>(SourceString);
  if (SourceString == nullptr) {
    DestinationString->Length = 0;
    DestinationString->MaximumLength = 0;
    return;
  }
  // Longer texts are cut to what a counted string can describe.
  size_t bytes = wcslen(SourceString) * 2;
  // 0xFFFC is even and leaves room for the terminator: MaximumLength becomes 0xFFFE. At 0xFFFE the
  // addition below would wrap to 0. An ordinary "abc" gives Length 6 and MaximumLength 8.
  if (bytes > 0xFFFC) bytes = 0xFFFC;
  DestinationString->Length = static_cast<USHORT>(bytes);
  DestinationString->MaximumLength = static_cast<USHORT>(bytes + 2);
}

void NTAPI RtlInitAnsiString(PANSI_STRING DestinationString, PCSTR SourceString) {
  RtlInitString(DestinationString, SourceString);
}

void NTAPI RtlInitString(PSTRING DestinationString, PCSTR SourceString) {
  DestinationString->Buffer = const_cast<PCHAR>(SourceString);
  if (SourceString == nullptr) {
    DestinationString->Length = 0;
    DestinationString->MaximumLength = 0;
    return;
  }
  size_t bytes = std::strlen(SourceString);
  // One byte per character, so the limit is one below the USHORT maximum; the terminator then
  // brings MaximumLength to 0xFFFF at most.
  if (bytes > 0xFFFE) bytes = 0xFFFE;
  DestinationString->Length = static_cast<USHORT>(bytes);
  DestinationString->MaximumLength = static_cast<USHORT>(bytes + 1);
}

// Only for buffers obtained through AllocateChars, as delete[] must pair with its new[]. Clearing
// the fields makes a second call on the same string do nothing further.
void NTAPI RtlFreeUnicodeString(PUNICODE_STRING UnicodeString) {
  delete[] UnicodeString->Buffer;
  UnicodeString->Buffer = nullptr;
  UnicodeString->Length = 0;
  UnicodeString->MaximumLength = 0;
}

void NTAPI RtlFreeAnsiString(PANSI_STRING AnsiString) {
  delete[] AnsiString->Buffer;
  AnsiString->Buffer = nullptr;
  AnsiString->Length = 0;
  AnsiString->MaximumLength = 0;
}

// Reports no status, so a short destination silently gets a cut text. The caller must have set
// Buffer and MaximumLength beforehand; a null source just sets Length to 0.
void NTAPI RtlCopyUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString) {
  if (SourceString == nullptr) {
    DestinationString->Length = 0;
    return;
  }
  USHORT bytes = SourceString->Length;
  // Rounds down to whole characters: 10 source bytes into a MaximumLength of 7 copy 6.
  if (bytes > DestinationString->MaximumLength) bytes = DestinationString->MaximumLength & ~1u;
  if (bytes != 0) std::memmove(DestinationString->Buffer, SourceString->Buffer, bytes);
  DestinationString->Length = bytes;
  // The terminator is a convenience, written only if two bytes remain. A text that fills the
  // buffer exactly goes without one.
  if (bytes + 2u <= DestinationString->MaximumLength) DestinationString->Buffer[bytes / 2] = 0;
}

NTSTATUS NTAPI RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source) {
  if (Source == nullptr) return STATUS_SUCCESS;
  UNICODE_STRING source;
  RtlInitUnicodeString(&source, Source);
  return RtlAppendUnicodeStringToString(Destination, &source);
}

// All or nothing: if the sum does not fit, the destination stays as it was. Room for the
// terminator is not demanded, so an exact fit succeeds without one.
NTSTATUS NTAPI RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source) {
  // Added as ULONG because two USHORT lengths can exceed 0xFFFF, and a wrapped sum would pass the
  // check below.
  const ULONG total = static_cast<ULONG>(Destination->Length) + Source->Length;
  if (total > Destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
  if (Source->Length != 0)
    std::memmove(reinterpret_cast<UCHAR*>(Destination->Buffer) + Destination->Length, Source->Buffer,
                 Source->Length);
  // Updated only after the copy, which uses the old Length as its write position.
  Destination->Length = static_cast<USHORT>(total);
  if (total + 2 <= Destination->MaximumLength) Destination->Buffer[total / 2] = 0;
  return STATUS_SUCCESS;
}

// Orders by character code, not by any language's sorting rules. Ignoring case can change the
// order: '_' (0x5F) sorts before 'a' (0x61), but after it once 'a' becomes 'A' (0x41).
LONG NTAPI RtlCompareUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
  const USHORT n1 = String1->Length / 2;
  const USHORT n2 = String2->Length / 2;
  const USHORT n = n1 < n2 ? n1 : n2;
  for (USHORT i = 0; i < n; ++i) {
    WCHAR a = String1->Buffer[i];
    WCHAR b = String2->Buffer[i];
    if (CaseInSensitive) {
      // Both sides are upper-cased, so letters sharing one capital match: the final and the
      // ordinary small sigma both become 0x03A3.
      a = RtlUpcaseUnicodeChar(a);
      b = RtlUpcaseUnicodeChar(b);
    }
    if (a != b) return static_cast<LONG>(a) - static_cast<LONG>(b);
  }
  // With equal leading characters the shorter string sorts first: "ab" against "abc" gives -1.
  return static_cast<LONG>(n1) - static_cast<LONG>(n2);
}

BOOLEAN NTAPI RtlEqualUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
  // Also valid when ignoring case, since case mapping never changes the number of characters.
  if (String1->Length != String2->Length) return FALSE;
  return RtlCompareUnicodeString(String1, String2, CaseInSensitive) == 0 ? TRUE : FALSE;
}

// String1 is the prefix and String2 the text searched. An empty String1 is a prefix of everything.
BOOLEAN NTAPI RtlPrefixUnicodeString(PCUNICODE_STRING String1, PCUNICODE_STRING String2, BOOLEAN CaseInSensitive) {
  if (String1->Length > String2->Length) return FALSE;
  // Copies the descriptor, not the text, so shortening head leaves String2 as it was. For "ab" and
  // "ABC", head covers "AB", which matches when case is ignored.
  UNICODE_STRING head = *String2;
  head.Length = String1->Length;
  return RtlCompareUnicodeString(String1, &head, CaseInSensitive) == 0 ? TRUE : FALSE;
}

NTSTATUS NTAPI RtlUpcaseUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString,
                                      BOOLEAN AllocateDestinationString) {
  return MapCase(DestinationString, SourceString, AllocateDestinationString, RtlUpcaseUnicodeChar);
}

NTSTATUS NTAPI RtlDowncaseUnicodeString(PUNICODE_STRING DestinationString, PCUNICODE_STRING SourceString,
                                        BOOLEAN AllocateDestinationString) {
  return MapCase(DestinationString, SourceString, AllocateDestinationString, RtlDowncaseUnicodeChar);
}

// Unlike the opposite direction, a short destination gets nothing at all, only
// STATUS_BUFFER_OVERFLOW.
NTSTATUS NTAPI RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString, PCANSI_STRING SourceString,
                                            BOOLEAN AllocateDestinationString) {
  return BytesToUnicodeString(DestinationString, SourceString, AllocateDestinationString, PlatAnsiToWide);
}

// Can lose text in two ways: unmapped characters become '?' with no sign in the status, while
// cutting does return STATUS_BUFFER_OVERFLOW.
NTSTATUS NTAPI RtlUnicodeStringToAnsiString(PANSI_STRING DestinationString, PCUNICODE_STRING SourceString,
                                            BOOLEAN AllocateDestinationString) {
  return UnicodeToBytesString(DestinationString, SourceString, AllocateDestinationString, PlatWideToAnsi);
}

// The code page must match the source: byte 0xE9 is an e with acute in 1252 but a capital Theta in
// 437.
NTSTATUS NTAPI RtlOemStringToUnicodeString(PUNICODE_STRING DestinationString, PCOEM_STRING SourceString,
                                           BOOLEAN AllocateDestinationString) {
  return BytesToUnicodeString(DestinationString, SourceString, AllocateDestinationString, PlatOemToWide);
}

// The allocated result is a CHAR array like the ANSI one, so RtlFreeAnsiString is the routine that
// fits it.
NTSTATUS NTAPI RtlUnicodeStringToOemString(POEM_STRING DestinationString, PCUNICODE_STRING SourceString,
                                           BOOLEAN AllocateDestinationString) {
  return UnicodeToBytesString(DestinationString, SourceString, AllocateDestinationString, PlatWideToOem);
}

// To hold everything, the destination needs twice BytesInMultiByteString; no terminator is added.
NTSTATUS NTAPI RtlMultiByteToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                                      PCCH MultiByteString, ULONG BytesInMultiByteString) {
  return BytesToWideN(UnicodeString, MaxBytesInUnicodeString, BytesInUnicodeString, MultiByteString,
                      BytesInMultiByteString, PlatAnsiToWide);
}

NTSTATUS NTAPI RtlUnicodeToMultiByteN(PCHAR MultiByteString, ULONG MaxBytesInMultiByteString,
                                      PULONG BytesInMultiByteString, PCWCH UnicodeString, ULONG BytesInUnicodeString) {
  return WideToBytesN(MultiByteString, MaxBytesInMultiByteString, BytesInMultiByteString, UnicodeString,
                      BytesInUnicodeString, PlatWideToAnsi);
}

NTSTATUS NTAPI RtlOemToUnicodeN(PWCH UnicodeString, ULONG MaxBytesInUnicodeString, PULONG BytesInUnicodeString,
                                PCCH OemString, ULONG BytesInOemString) {
  return BytesToWideN(UnicodeString, MaxBytesInUnicodeString, BytesInUnicodeString, OemString, BytesInOemString,
                      PlatOemToWide);
}

// BytesInUnicodeString is a byte count, so pass twice the number of characters; BytesInOemString
// may be null.
NTSTATUS NTAPI RtlUnicodeToOemN(PCHAR OemString, ULONG MaxBytesInOemString, PULONG BytesInOemString,
                                PCWCH UnicodeString, ULONG BytesInUnicodeString) {
  return WideToBytesN(OemString, MaxBytesInOemString, BytesInOemString, UnicodeString, BytesInUnicodeString,
                      PlatWideToOem);
}
