// A default machine (apptest::TestMachine) that this process's Win32 layer works on: ZELSIM_MACHINE
// names it while the object lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"
#include "tests/app/boot_harness.h"

namespace win32test {

class Win32Machine : public apptest::TestMachine {
 public:
  Win32Machine();
  explicit Win32Machine(const std::string& description);
  ~Win32Machine();

  // A registry value, TYPE and DATA as `ntsim reg set` takes them.
  void SetValue(const std::string& key, const std::string& name, const std::string& type,
                const std::vector<std::string>& data);
  bool GetValue(const std::string& key, const std::string& name, ntsim::RegValue& out) const;
  // The machine's ANSI code page, and the privileges that the logged-on account holds.
  void SetCodePage(uint32_t page);
  void SetAccountPrivileges(const std::vector<std::string>& names);

  std::string HostFile(char letter, const std::string& relative) const;
  bool HostFileExists(char letter, const std::string& relative) const;
  std::vector<uint8_t> ReadHostFile(char letter, const std::string& relative) const;
  ntsim::PowerAction Power() const;
};

// BootExecute's key, as the native side names it.
extern const char kSessionManagerKey[];

std::vector<uint8_t> Utf16Bytes(const std::u16string& text);

}  // namespace win32test
