// zelbackupscript OUTFILE OPCODE DESTINATION SOURCE...: writes a backup script with the script
// library's writers. OPCODE is PartitionBackup, PhysDriveBackup or FileBackup; DESTINATION and
// the sources are drive roots ("E:\", "C:\") or, for whole drives, names such as "Hard Disk 0".
#include <cstdio>
#include <string>

#include "tests/app/script_fragments.h"
#include "tests/backup/backup_scripts.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: zelbackupscript OUTFILE OPCODE DESTINATION SOURCE...\n");
    return 1;
  }
  backuptest::BackupJob job;
  job.opcode = scripttest::Widen(argv[2]);
  job.destination = scripttest::Widen(argv[3]);
  for (int i = 4; i < argc; ++i) job.drives.push_back(scripttest::Widen(argv[i]));
  return scripttest::WriteScriptFile("zelbackupscript", argv[1], [&] { return backuptest::WriteBackupScript(job); });
}
