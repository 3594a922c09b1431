// Counted UTF-16 strings and the ANSI / OEM conversions.
//
// A string by reference points at the caller's text (MaximumLength =
// Length + 2); an owned copy lives in a guarded block whose MaximumLength is
// (Length + 34) rounded down to 32, and is freed with EnvStringFree.
#pragma once

#include "platform/nt/ntdef.h"

// Owned capacity in bytes for a text of `length` bytes.
inline USHORT EnvStringCapacity(ULONG length) { return (USHORT)((length + 34u) & ~31u); }

NTSTATUS EnvStringInitW(PUNICODE_STRING s, PCWSTR text, BOOLEAN copy);
NTSTATUS EnvStringDuplicate(PUNICODE_STRING out, PCUNICODE_STRING in);
NTSTATUS EnvStringFree(PUNICODE_STRING s);
// Owned strings only. 0xC000009A without memory, 0xC0000023 when the result
// would not fit the 16-bit lengths; both leave s unchanged.
NTSTATUS EnvStringAppendW(PUNICODE_STRING s, PCWSTR text);
// Upper-cases into out's existing buffer; the third argument is ignored.
NTSTATUS EnvStringUpcase(PUNICODE_STRING out, PCUNICODE_STRING in, BOOLEAN ignored);
// One character per byte through the ANSI code page; the caller sizes out
// to 2 x (length + 1) bytes.
NTSTATUS EnvStringAnsiToWide(PWSTR out, PCSTR in);
// The reverse; the caller sizes out to length + 1 bytes.
NTSTATUS EnvStringWideToAnsi(PSTR out, PCWSTR in);
WCHAR EnvCharOemToUnicode(UCHAR c);
