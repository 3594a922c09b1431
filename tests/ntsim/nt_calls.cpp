/*
 * Wraps the NT file calls so that the kernel tests can pass C++ strings and get the NTSTATUS back.
 * The opening helpers build an NtName that lasts for the call, and the caller owns the handle they
 * fill in.
 */
#include "tests/ntsim/nt_calls.h"

// oa holds the address of us, so the object must stay where it was built; that is why it cannot be
// copied.
NtName::NtName(const std::u16string& name) : text(name) {
  us = Counted(text);
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
}

NTSTATUS OpenFile(const std::u16string& name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                  HANDLE& handle, ULONG attributes) {
  NtName n(name);
  IO_STATUS_BLOCK iosb{};
  return NtCreateFile(&handle, access | SYNCHRONIZE, &n.oa, &iosb, nullptr, attributes, share, disposition, options,
                      nullptr, 0);
}

NTSTATUS WriteAll(HANDLE h, const std::string& data, PLARGE_INTEGER offset) {
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtWriteFile(h, nullptr, nullptr, nullptr, &iosb, const_cast<char*>(data.data()),
                            static_cast<ULONG>(data.size()), offset, nullptr);
  // A short write counts as a failure, so callers need to check only the status.
  if (NT_SUCCESS(st) && iosb.Information != data.size()) return STATUS_UNSUCCESSFUL;
  return st;
}

NTSTATUS ReadSome(HANDLE h, ULONG length, std::string& out, PLARGE_INTEGER offset) {
  std::string buffer(length, '\0');
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtReadFile(h, nullptr, nullptr, nullptr, &iosb, buffer.data(), length, offset, nullptr);
  // Trimmed to the bytes really read: 10 bytes from a 512-byte request give a string of 10. A
  // failed read leaves it empty.
  out = NT_SUCCESS(st) ? buffer.substr(0, iosb.Information) : std::string();
  return st;
}

NTSTATUS QueryStandard(HANDLE h, FILE_STANDARD_INFORMATION& info) {
  IO_STATUS_BLOCK iosb{};
  return NtQueryInformationFile(h, &iosb, &info, sizeof info, FileStandardInformation);
}

NTSTATUS OpenDevice(const std::u16string& name, HANDLE& handle) {
  NtName n(name);
  IO_STATUS_BLOCK iosb{};
  return NtOpenFile(&handle, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, &n.oa, &iosb,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_SYNCHRONOUS_IO_NONALERT);
}
