/*
 * Turns a path and flat drive pairs into the expected restore script.
 */
#include "tests/frontend/reference_scripts.h"

#include "tests/support/scratch_machine.h"
#include "tools/jobscript/job_script.h"

namespace frontendtest {

std::vector<uint8_t> RestoreScript(const std::u16string& file, const std::vector<std::u16string>& pairs) {
  jobscript::Job job;
  job.opcode = u"Restore";
  job.path = file;
  job.type = 2;
  // i + 1 < size drops an odd last entry without a mate.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) job.mappings.emplace_back(pairs[i], pairs[i + 1]);
  return zeltest::JobScript(job);
}

}  // namespace frontendtest
