// zelrestorescript OUTFILE PATH [FROM TO]...: writes a partition restore script with the script
// library's writers. PATH is the first volume file ("E:\BackupData.001.xbk"); each FROM TO pair
// maps a backup drive to a current one ("C:" "D:", or "PHYSICALDRIVE0" "PHYSICALDRIVE1").
#include <cstdio>

#include "tools/jobscript/job_script.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: zelrestorescript OUTFILE PATH [FROM TO]...\n");
    return 1;
  }
  jobscript::Job job;
  job.opcode = u"Restore";
  job.path = jobscript::WidenArgument(argv[2]);
  job.type = 2;  // RsScrTypePartitionRestore
  for (int i = 3; i + 1 < argc; i += 2)
    job.mappings.emplace_back(jobscript::WidenArgument(argv[i]), jobscript::WidenArgument(argv[i + 1]));
  return jobscript::WriteJobFile("zelrestorescript", argv[1], job);
}
