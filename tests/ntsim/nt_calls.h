// The kernel tests: a fresh default machine attached to the test process, and calls that speak
// platform/nt only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"
#include "tests/support/text.h"

using MachineTest = zeltest::AttachedMachineTest;
using zeltest::Counted;

// An NT name kept alive with its counted string and object attributes.
struct NtName {
  explicit NtName(const std::u16string& name);
  NtName(const NtName&) = delete;
  std::u16string text;
  UNICODE_STRING us{};
  OBJECT_ATTRIBUTES oa{};
};

NTSTATUS OpenFile(const std::u16string& name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                  HANDLE& handle, ULONG attributes = FILE_ATTRIBUTE_NORMAL);
NTSTATUS WriteAll(HANDLE h, const std::string& data, PLARGE_INTEGER offset = nullptr);
NTSTATUS ReadSome(HANDLE h, ULONG length, std::string& out, PLARGE_INTEGER offset = nullptr);
NTSTATUS QueryStandard(HANDLE h, FILE_STANDARD_INFORMATION& info);
NTSTATUS OpenDevice(const std::u16string& name, HANDLE& handle);

inline constexpr ULONG kSyncOptions = FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE;
inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
