/*
 * Points the Win32 layer at a scratch machine through the environment and sets or reads the
 * machine's state behind that layer's back. Registry access goes through Open() with a normalised
 * key path, and the code page and account privileges are ordinary registry values. The variable is
 * shared by the process: a second object takes it over, and its end clears it for both.
 */
#include "tests/win32/win32_machine.h"

#include <cstdlib>
#include <stdexcept>

namespace win32test {

Win32Machine::Win32Machine(const std::string& description) : ScratchMachine(description) {
  ::setenv("ZELSIM_MACHINE", Dir().c_str(), 1);
}

Win32Machine::~Win32Machine() { ::unsetenv("ZELSIM_MACHINE"); }

void Win32Machine::SetValue(const std::string& key, const std::string& name, const std::string& type,
                            const std::vector<std::string>& data) {
  ntsim::RegValue v;
  v.key = ntsim::NormaliseKeyPath(key);
  v.name = name;
  std::string error;
  // The text is encoded first and stored only if that worked.
  if (!ntsim::EncodeRegData(type, data, v.type, v.data, error) || !Open()->RegSet(v, error))
    throw std::runtime_error("cannot set " + key + " " + name + ": " + error);
}

bool Win32Machine::GetValue(const std::string& key, const std::string& name, ntsim::RegValue& out) const {
  return Open()->RegGet(ntsim::NormaliseKeyPath(key), name, out);
}

void Win32Machine::SetCodePage(uint32_t page) {
  SetValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP", "REG_SZ", {std::to_string(page)});
}

void Win32Machine::SetAccountPrivileges(const std::vector<std::string>& names) {
  SetValue("HKLM\\SOFTWARE\\ZELSIM\\Account", "Privileges", "REG_MULTI_SZ", names);
}

ntsim::PowerAction Win32Machine::Power() const { return Open()->Power(); }

}  // namespace win32test
