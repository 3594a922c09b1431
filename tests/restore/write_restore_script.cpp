// zelrestorescript OUTFILE PATH [FROM TO]...: writes a partition restore script with the script
// library's writers. PATH is the first volume file ("E:\BackupData.001.xbk"); each FROM TO pair
// maps a backup drive to a current one ("C:" "D:", or "PHYSICALDRIVE0" "PHYSICALDRIVE1").
#include <cstdio>
#include <string>

#include "tests/app/script_fragments.h"
#include "tests/restore/restore_script_write.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: zelrestorescript OUTFILE PATH [FROM TO]...\n");
    return 1;
  }
  restoretest::RestoreJob job;
  job.path = scripttest::Widen(argv[2]);
  for (int i = 3; i + 1 < argc; i += 2) job.pairs.push_back({scripttest::Widen(argv[i]), scripttest::Widen(argv[i + 1])});
  return scripttest::WriteScriptFile("zelrestorescript", argv[1], [&] { return restoretest::WriteRestoreScript(job); });
}
