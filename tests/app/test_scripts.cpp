#include "tests/app/test_scripts.h"

#include <stdexcept>

#include "script/script.h"
#include "tests/app/script_fragments.h"

namespace apptest {
namespace {

using scripttest::Append;
using scripttest::Str;

const std::u16string kDestination = u"E:\\";
const std::u16string kPartition = u"C:\\";

void AppendOptions(std::vector<uint8_t>& s) {
  BkScrOptions options = {};
  options.DriveLetter = Str(kDestination);
  options.EraseMedia = 0;
  options.CreateResque = 0;
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrWriteOptions(b, &options, n); });
}

void AppendStorage(std::vector<uint8_t>& s) {
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginStorage(b, &s, n); });
  BkScrLogicalDrive drive = {Str(kPartition), 0};
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginLogicalDrive(b, &drive, n); });
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndLogicalDrive(b, n); });
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndStorage(b, n); });
}

void AppendOpcode(std::vector<uint8_t>& s, const std::u16string& opcode) {
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrWriteOpcode(b, opcode.c_str(), n); });
}

}  // namespace

std::vector<uint8_t> BackupScriptWithOpcode(const std::u16string& opcode) {
  std::vector<uint8_t> s;
  AppendOpcode(s, opcode);
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginParameters(b, n); });
  AppendOptions(s);
  AppendStorage(s);
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndParameters(b, n); });
  return s;
}

std::vector<uint8_t> PartitionBackupScript() { return BackupScriptWithOpcode(u"PartitionBackup"); }

std::vector<uint8_t> RestoreScript() {
  std::vector<uint8_t> s;
  AppendOpcode(s, u"Restore");
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginParameters(b, n); });
  const std::u16string path = u"E:\\BackupData.001.xbk";
  RsScrHeader header = {Str(path), RsScrTypePartitionRestore};
  Append(s, [&](uint8_t* b, uint32_t* n) { return RsScrWriteHeader(b, &header, n); });
  const std::u16string from = u"C:\\", to = u"D:\\";
  RsScrMapping mapping = {Str(from), Str(to)};
  Append(s, [&](uint8_t* b, uint32_t* n) { return RsScrWriteMapping(b, &mapping, n); });
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndParameters(b, n); });
  return s;
}

std::vector<uint8_t> RestoreScriptWithBadHeader() {
  std::vector<uint8_t> s = RestoreScript();
  // The Type value "PartitionRestore" becomes "XartitionRestore": no known type.
  const std::u16string type = u"PartitionRestore";
  for (size_t i = 0; i + type.size() * 2 <= s.size(); i += 2) {
    bool match = true;
    for (size_t k = 0; k < type.size() && match; ++k) {
      match = s[i + 2 * k] == static_cast<uint8_t>(type[k]) && s[i + 2 * k + 1] == 0;
    }
    if (match) {
      s[i] = 'X';
      return s;
    }
  }
  throw std::runtime_error("no header type in the restore script");
}

std::vector<uint8_t> BackupScriptWithoutOptions() {
  std::vector<uint8_t> s;
  AppendOpcode(s, u"PartitionBackup");
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginParameters(b, n); });
  AppendStorage(s);
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndParameters(b, n); });
  return s;
}

std::vector<uint8_t> OpcodeOnlyScript() {
  std::vector<uint8_t> s;
  AppendOpcode(s, u"PartitionBackup");
  return s;
}

}  // namespace apptest
