/*
 * Both setters end in one registry write through a Machine opened on the test machine's directory,
 * which throws if opening or writing fails. Both readers start from the raw bytes, so a test can
 * store malformed data and still see how it splits into entries. The two command builders give the
 * texts that tests compare with or store.
 */
#include "tests/frontend/boot_execute_lists.h"

#include <stdexcept>

#include "platform/ntsim/machine/machine.h"

namespace frontendtest {

namespace {
const char kValue[] = "BootExecute";
}

// One NUL follows each entry and one more ends the list: {"a", "b"} becomes a, NUL, b, NUL, NUL,
// and an empty list a single NUL.
void SetBootExecute(win32test::Win32Machine& m, const Entries& entries) {
  std::u16string all;
  for (const auto& e : entries) all += e + u'\0';
  all += u'\0';
  SetBootExecuteData(m, zeltest::Utf16Bytes(all));
}

void SetBootExecuteData(win32test::Win32Machine& m, const std::vector<uint8_t>& data) {
  std::string error;
  auto machine = ntsim::Machine::Open(m.Dir(), error);
  ntsim::RegValue v;
  v.key = zeltest::kSessionManager;
  v.name = kValue;
  v.type = ntsim::kRegMultiSz;
  v.data = data;
  if (!machine || !machine->RegSet(v, error)) throw std::runtime_error("cannot set BootExecute: " + error);
}

std::optional<std::vector<uint8_t>> BootExecuteData(const win32test::Win32Machine& m) {
  ntsim::RegValue v;
  if (!m.GetValue(zeltest::kSessionManager, kValue, v)) return std::nullopt;
  return v.data;
}

std::optional<Entries> BootExecute(const win32test::Win32Machine& m) {
  auto data = BootExecuteData(m);
  if (!data) return std::nullopt;
  Entries entries;
  std::u16string current;
  // Pairs are read low byte first. An odd last byte is skipped, and text with no NUL after it is
  // dropped, since an entry is stored only at its NUL.
  for (size_t i = 0; i + 1 < data->size(); i += 2) {
    char16_t c = static_cast<char16_t>((*data)[i] | ((*data)[i + 1] << 8));
    if (c != 0) {
      current += c;
    } else if (current.empty()) {
      break;
    } else {
      entries.push_back(current);
      current.clear();
    }
  }
  return entries;
}

std::u16string BackupCommand(const std::u16string& drive) {
  return u"sorquent --qb --write_files=\"C:\\backup_script.xml\" " + drive;
}

std::u16string RestoreCommand() { return u"sorquent --qb --write_files=\"C:\\backup_script.xml\""; }

}  // namespace frontendtest
