// What the backup-mode tests share from the support library: scratch machines, job scripts and
// the event finder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/machine_logs.h"
#include "tests/support/scratch_machine.h"
#include "tools/jobscript/job_script.h"

namespace backuptest {

using jobscript::Dir;
using jobscript::File;
using jobscript::Job;
using zeltest::CountEvents;
using zeltest::FindEvent;
using zeltest::RunResult;
using zeltest::ScratchMachine;

// Image backups of partitions (by their roots, "C:\\") and of whole drives ("Hard Disk 0"), to E:.
inline Job Partitions(std::vector<std::u16string> roots) {
  Job job;
  job.logicalDrives = std::move(roots);
  return job;
}
inline Job WholeDrives(std::vector<std::u16string> names) {
  Job job;
  job.opcode = u"PhysDriveBackup";
  job.physDrives = std::move(names);
  return job;
}

}  // namespace backuptest
