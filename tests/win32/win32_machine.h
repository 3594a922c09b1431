// A default scratch machine (zeltest::ScratchMachine) that this process's Win32 layer works on: ZELSIM_MACHINE
// names it while the object lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/scratch_machine.h"

namespace win32test {

class Win32Machine : public zeltest::ScratchMachine {
 public:
  // From a description, or the embedded default when it is empty.
  explicit Win32Machine(const std::string& description = "");
  ~Win32Machine();

  // A registry value, TYPE and DATA as `ntsim reg set` takes them.
  void SetValue(const std::string& key, const std::string& name, const std::string& type,
                const std::vector<std::string>& data);
  bool GetValue(const std::string& key, const std::string& name, ntsim::RegValue& out) const;
  // The machine's ANSI code page, and the privileges that the logged-on account holds.
  void SetCodePage(uint32_t page);
  void SetAccountPrivileges(const std::vector<std::string>& names);

  ntsim::PowerAction Power() const;
};

}  // namespace win32test
