// What the backup-mode tests share from the support library: scratch machines, job scripts and
// the event finder.
#pragma once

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

}  // namespace backuptest
