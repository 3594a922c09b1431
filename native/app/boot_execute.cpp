#include "native/app/boot_execute.h"

#include "native/env/env.h"
#include "platform/nt/ntioapi.h"
#include "platform/nt/ntregapi.h"
#include "platform/nt/ntrtl.h"
#include "platform/nt/ntstatus.h"

const WCHAR kSessionManagerKey[] = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const WCHAR kBootExecuteName[] = u"BootExecute";

namespace {

// The environment layer's read gives one answer for a missing, an empty and an oversized
// value, and for a read that failed for want of memory; only the first two mean a rescue
// disc, so the value's size is asked for here. 0 when there is no value or no answer.
ULONG BootExecuteDataLength() {
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, kSessionManagerKey);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &keyName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(NtOpenKey(&key, KEY_QUERY_VALUE, &attributes))) return 0;
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, kBootExecuteName);
  KEY_VALUE_PARTIAL_INFORMATION info = {};
  ULONG needed = 0;
  NTSTATUS status =
      NtQueryValueKey(key, &valueName, KeyValuePartialInformation, &info, sizeof(info), &needed);
  NtClose(key);
  constexpr ULONG kHeader = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  if (status == STATUS_BUFFER_TOO_SMALL) return needed > kHeader ? needed - kHeader : 0;
  if (NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW) return info.DataLength;
  return 0;
}

WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

bool StartsWithProgramName(const WCHAR* entry) {
  static const WCHAR kName[] = u"sorquent";
  // Stops at the first difference, so a shorter entry's terminator ends the comparison.
  for (int i = 0; i < 8; ++i) {
    if (FoldAscii(entry[i]) != kName[i]) return false;
  }
  return true;
}

}  // namespace

BootExecuteResult ReadBootExecute(WCHAR* buffer) {
  if (EnvRegQueryValue(0, kSessionManagerKey, kBootExecuteName, buffer, kBootExecuteBytes)) {
    return BootExecuteResult::Read;
  }
  const ULONG length = BootExecuteDataLength();
  if (length == 0) return BootExecuteResult::Unreadable;
  return length > kBootExecuteReadLimit ? BootExecuteResult::TooLarge : BootExecuteResult::NotRead;
}

const WCHAR* FindCommandLineEntry(const WCHAR* value) {
  const WCHAR* entry = value;
  const WCHAR* end = value + kBootExecuteBytes / sizeof(WCHAR);
  while (entry < end && *entry != 0) {
    if (StartsWithProgramName(entry)) return entry;
    while (*entry != 0) ++entry;
    ++entry;
  }
  return nullptr;
}
