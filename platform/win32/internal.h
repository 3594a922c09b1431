// What the parts of the layer share: the attached machine and its settings, error mapping,
// code-page conversion and path translation. Not for the layer's callers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"
#include "platform/win32/win32.h"

namespace win32sim {

// Names the machine folder a Win32 program runs on.
inline constexpr const char* kEnvMachine = "ZELSIM_MACHINE";

// The session of this process on its machine: attached on first use from ZELSIM_MACHINE, and again
// whenever that names another folder.
struct Session {
  std::string dir;
  UINT ansiCodePage = 1252;
  std::set<uint32_t> held;     // privileges (LUID low parts) the account holds
  std::set<uint32_t> enabled;  // those enabled in the process token
  std::set<uintptr_t> tokens;  // open token handles
  uintptr_t nextToken = 0x40000000;
};

// The attached session, or null with the last error set when there is no machine.
Session* CurrentSession();
// The machine of the current session, or null with the last error set.
ntsim::Machine* CurrentMachine();

// The platform's mapping of a native status to an error code.
DWORD ErrorOfStatus(NTSTATUS status);
// Sets the last error and returns FALSE.
BOOL Fail(DWORD error);

// ANSI (or any code page) text to UTF-16 and back; false when the page is unknown or, with
// strict, when the text holds a sequence the page does not define.
bool ToWide(UINT codePage, const char* text, size_t bytes, std::u16string& out, bool strict = false);
bool ToNarrow(UINT codePage, const char16_t* text, size_t units, std::string& out, bool* usedDefault = nullptr,
              char defaultChar = '?');
// A NUL-terminated ANSI string in the ANSI code page; null stays null (has = false).
bool AnsiArg(LPCSTR text, std::u16string& out, bool& has);

// "C:\dir\file" and "\\.\..." / "\\?\..." to the NT name "\??\..."; false for a name the machine
// cannot resolve (relative names among them).
bool NtPathOf(LPCWSTR path, std::u16string& out);

// The NT name of a drive root ("C:\" or "C:", any letter case; null is the system drive): the
// raw volume "\??\C:" and the root folder "\??\C:\". False for anything else.
bool DriveRootOf(LPCWSTR root, std::u16string& volume, std::u16string& folder);
// Opens an NT name for queries only (attributes, volume information); the error is set when
// it fails.
bool OpenForQuery(const std::u16string& ntName, ULONG options, HANDLE& handle);

// Little-endian UTF-16 bytes (a registry value's data) as text; an odd last byte is left out.
std::u16string Utf16Of(const std::vector<uint8_t>& data);

// Text with its ASCII letters in upper case: names the layer compares without regard to case
// (operations, program and file names, registry roots).
std::u16string Upper(std::u16string s);

// A native counted string over text (at most 32,767 units are taken).
UNICODE_STRING Counted(const std::u16string& text);

// A registry value read whole (registry.cpp), and its hand-over under the platform's size rules.
LSTATUS RegReadValue(HKEY key, LPCWSTR name, DWORD& type, std::vector<uint8_t>& data);
LSTATUS RegPutResult(const std::vector<uint8_t>& data, DWORD type, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);

// True when the privilege is enabled in this process's token.
bool PrivilegeEnabled(uint32_t privilege);

}  // namespace win32sim
