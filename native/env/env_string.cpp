// Counted UTF-16 strings and the ANSI / OEM conversions.
#include "native/env/env_string.h"

#include <cstring>

#include "native/env/env_mem.h"
#include "platform/nt/crt.h"
#include "platform/nt/ntrtl.h"
#include "platform/nt/ntstatus.h"

namespace {

// Longest text whose owned capacity still fits MaximumLength.
constexpr ULONG kMaxOwnedLength = 0xFFFFu - 34u;

// The capacity exceeds length by at least 3 bytes, so the terminator has room: 10 bytes of text
// get 32, 30 bytes get 64. Without memory the lengths stay set but Buffer is null, which
// EnvStringFree accepts.
NTSTATUS MakeOwned(PUNICODE_STRING s, const WCHAR* text, ULONG length) {
  s->Length = (USHORT)length;
  s->MaximumLength = EnvStringCapacity(length);
  s->Buffer = (PWSTR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, s->MaximumLength);
  if (!s->Buffer) return STATUS_INSUFFICIENT_RESOURCES;
  // An empty source may have no buffer at all.
  if (length) std::memcpy(s->Buffer, text, length);
  s->Buffer[length / 2] = 0;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS EnvStringInitW(PUNICODE_STRING s, PCWSTR text, BOOLEAN copy) {
  const size_t length = wcslen(text) * sizeof(WCHAR);
  // A text the 16-bit lengths cannot describe is refused rather than cut.
  if (length > (copy ? kMaxOwnedLength : 0xFFFDu)) {
    s->Length = s->MaximumLength = 0;
    s->Buffer = nullptr;
    return STATUS_BUFFER_TOO_SMALL;
  }
  if (!copy) {
    s->Length = (USHORT)length;
    s->MaximumLength = (USHORT)(length + sizeof(WCHAR));
    // The string only borrows text, so text has to outlive it and the string must not go to
    // EnvStringFree.
    s->Buffer = const_cast<PWSTR>(text);
    return STATUS_SUCCESS;
  }
  return MakeOwned(s, text, (ULONG)length);
}

NTSTATUS EnvStringDuplicate(PUNICODE_STRING out, PCUNICODE_STRING in) {
  if (in->Length > kMaxOwnedLength) {
    out->Length = out->MaximumLength = 0;
    out->Buffer = nullptr;
    return STATUS_BUFFER_TOO_SMALL;
  }
  // An odd last byte is dropped, which keeps the length in whole characters.
  return MakeOwned(out, in->Buffer, in->Length & ~1u);
}

NTSTATUS EnvStringFree(PUNICODE_STRING s) {
  // The structure keeps its old pointer and lengths, so it has to be set up again before further
  // use.
  if (s->Buffer) EnvMemFree(ENV_HEAP_DEFAULT, s->Buffer);
  return STATUS_SUCCESS;
}

NTSTATUS EnvStringAppendW(PUNICODE_STRING s, PCWSTR text) {
  const size_t add = wcslen(text) * sizeof(WCHAR);
  const size_t needed = (size_t)s->Length + add + sizeof(WCHAR);
  if (needed > s->MaximumLength) {
    // Growth doubles the rounded size to make repeated appends cheaper: 20 bytes plus 20 more do
    // not fit a capacity of 32, so 74 rounds down to 64 and the new block gets 128.
    const size_t capacity = 2 * (((size_t)s->Length + add + 34u) & ~(size_t)31u);
    if (capacity > 0xFFFFu) return STATUS_BUFFER_TOO_SMALL;
    PWSTR buffer = (PWSTR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, (ULONG)capacity);
    if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(buffer, s->Buffer, s->MaximumLength);
    // The old block goes only after the new one exists and holds its content, so a failed
    // allocation leaves s usable.
    EnvMemFree(ENV_HEAP_DEFAULT, s->Buffer);
    s->Buffer = buffer;
    s->MaximumLength = (USHORT)capacity;
  }
  std::memcpy((PUCHAR)s->Buffer + s->Length, text, add);
  s->Length = (USHORT)(s->Length + add);
  s->Buffer[s->Length / 2] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS EnvStringUpcase(PUNICODE_STRING out, PCUNICODE_STRING in, BOOLEAN) {
  return RtlUpcaseUnicodeString(out, in, FALSE);
}

NTSTATUS EnvStringAnsiToWide(PWSTR out, PCSTR in) {
  size_t i = 0;
  // Through UCHAR a byte such as 0xE9 is passed as 233, not as a negative value where CHAR is
  // signed.
  for (; in[i]; ++i) out[i] = PlatAnsiToWide((UCHAR)in[i]);
  out[i] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS EnvStringWideToAnsi(PSTR out, PCWSTR in) {
  size_t i = 0;
  for (; in[i]; ++i) out[i] = (CHAR)PlatWideToAnsi(in[i]);
  out[i] = 0;
  return STATUS_SUCCESS;
}

WCHAR EnvCharOemToUnicode(UCHAR c) { return PlatOemToWide(c); }
