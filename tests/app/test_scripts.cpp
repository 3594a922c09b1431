/*
 * Builds the job scripts for the app tests. Two base jobs, a backup and a restore, are filled in
 * here; each variant changes one field of a fresh job before zeltest::JobScript turns it into
 * bytes. The bad header is made differently, by patching the finished bytes.
 */
#include "tests/app/test_scripts.h"

#include <stdexcept>

#include "tests/support/scratch_machine.h"
#include "tools/jobscript/job_script.h"

namespace apptest {
namespace {

// A partition backup of C:\ to the destination root E:\, as the front end writes it.
jobscript::Job PartitionBackup() {
  jobscript::Job job;
  job.logicalDrives = {u"C:\\"};
  return job;
}

jobscript::Job Restore() {
  jobscript::Job job;
  job.opcode = u"Restore";
  job.path = u"E:\\BackupData.001.xbk";
  job.type = RsScrTypePartitionRestore;
  job.mappings = {{u"C:\\", u"D:\\"}};
  return job;
}

}  // namespace

std::vector<uint8_t> BackupScriptWithOpcode(const std::u16string& opcode) {
  jobscript::Job job = PartitionBackup();
  job.opcode = opcode;
  return zeltest::JobScript(job);
}

std::vector<uint8_t> PartitionBackupScript() { return zeltest::JobScript(PartitionBackup()); }

std::vector<uint8_t> RestoreScript() { return zeltest::JobScript(Restore()); }

std::vector<uint8_t> RestoreScriptWithBadHeader() {
  std::vector<uint8_t> s = RestoreScript();
  // The Type value "PartitionRestore" becomes "XartitionRestore": no known type.
  const std::u16string type = u"PartitionRestore";
  // Compares the name as UTF-16LE, each character's byte followed by a zero, in steps of one unit.
  // The bound keeps all 32 bytes of a candidate inside the script.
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
  // Throwing keeps a test from running on an unpatched, valid script.
  throw std::runtime_error("no header type in the restore script");
}

std::vector<uint8_t> BackupScriptWithoutOptions() {
  jobscript::Job job = PartitionBackup();
  job.withOptions = false;
  return zeltest::JobScript(job);
}

std::vector<uint8_t> OpcodeOnlyScript() {
  jobscript::Job job = PartitionBackup();
  job.withParameters = false;
  return zeltest::JobScript(job);
}

}  // namespace apptest
