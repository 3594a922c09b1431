// zelbackupscript OUTFILE OPCODE DESTINATION SOURCE...: writes a backup script with the script
// library's writers. OPCODE is PartitionBackup, PhysDriveBackup or FileBackup; DESTINATION and
// the sources are drive roots ("E:\", "C:\") or, for whole drives, names such as "Hard Disk 0".
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/jobscript/job_script.h"

namespace {

std::u16string Wide(const char* text) {
  std::u16string out;
  for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: zelbackupscript OUTFILE OPCODE DESTINATION SOURCE...\n");
    return 1;
  }
  jobscript::Job job;
  job.opcode = Wide(argv[2]);
  job.drive = Wide(argv[3]);
  for (int i = 4; i < argc; ++i) {
    (job.opcode == u"PhysDriveBackup" ? job.physDrives : job.logicalDrives).push_back(Wide(argv[i]));
  }
  std::vector<uint8_t> script;
  std::string error;
  if (!jobscript::WriteJob(job, script, error)) {
    std::fprintf(stderr, "zelbackupscript: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(script.data()), static_cast<std::streamsize>(script.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "zelbackupscript: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
