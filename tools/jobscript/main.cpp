// zelbackupscript OUTFILE OPCODE DESTINATION SOURCE...: writes a backup script with the script
// library's writers. OPCODE is PartitionBackup, PhysDriveBackup or FileBackup; DESTINATION and
// the sources are drive roots ("E:\", "C:\") or, for whole drives, names such as "Hard Disk 0".
#include <cstdio>

#include "tools/jobscript/job_script.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: zelbackupscript OUTFILE OPCODE DESTINATION SOURCE...\n");
    return 1;
  }
  jobscript::Job job;
  job.opcode = jobscript::WidenArgument(argv[2]);
  job.drive = jobscript::WidenArgument(argv[3]);
  for (int i = 4; i < argc; ++i) {
    (job.opcode == u"PhysDriveBackup" ? job.physDrives : job.logicalDrives).push_back(jobscript::WidenArgument(argv[i]));
  }
  return jobscript::WriteJobFile("zelbackupscript", argv[1], job);
}
