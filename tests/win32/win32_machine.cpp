#include "tests/win32/win32_machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace win32test {

const char kSessionManagerKey[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";

namespace {

std::unique_ptr<ntsim::Machine> Open(const std::string& dir) {
  std::string error;
  auto m = ntsim::Machine::Open(dir, error);
  if (!m) throw std::runtime_error("cannot open machine " + dir + ": " + error);
  return m;
}

}  // namespace

Win32Machine::Win32Machine() { ::setenv("ZELSIM_MACHINE", Dir().c_str(), 1); }

Win32Machine::Win32Machine(const std::string& description) : TestMachine(description) {
  ::setenv("ZELSIM_MACHINE", Dir().c_str(), 1);
}

Win32Machine::~Win32Machine() { ::unsetenv("ZELSIM_MACHINE"); }

void Win32Machine::SetValue(const std::string& key, const std::string& name, const std::string& type,
                            const std::vector<std::string>& data) {
  ntsim::RegValue v;
  v.key = ntsim::NormaliseKeyPath(key);
  v.name = name;
  std::string error;
  if (!ntsim::EncodeRegData(type, data, v.type, v.data, error) || !Open(Dir())->RegSet(v, error))
    throw std::runtime_error("cannot set " + key + " " + name + ": " + error);
}

bool Win32Machine::GetValue(const std::string& key, const std::string& name, ntsim::RegValue& out) const {
  return Open(Dir())->RegGet(ntsim::NormaliseKeyPath(key), name, out);
}

void Win32Machine::SetCodePage(uint32_t page) {
  SetValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", "ACP", "REG_SZ", {std::to_string(page)});
}

void Win32Machine::SetAccountPrivileges(const std::vector<std::string>& names) {
  SetValue("HKLM\\SOFTWARE\\ZELSIM\\Account", "Privileges", "REG_MULTI_SZ", names);
}

std::string Win32Machine::HostFile(char letter, const std::string& relative) const {
  std::string path = relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return Dir() + "/volumes/" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + "/" + path;
}

bool Win32Machine::HostFileExists(char letter, const std::string& relative) const {
  return std::filesystem::exists(HostFile(letter, relative));
}

std::vector<uint8_t> Win32Machine::ReadHostFile(char letter, const std::string& relative) const {
  std::ifstream in(HostFile(letter, relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + HostFile(letter, relative));
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ntsim::PowerAction Win32Machine::Power() const { return Open(Dir())->Power(); }

std::vector<uint8_t> Utf16Bytes(const std::u16string& text) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

}  // namespace win32test
