// A Win32-side program that confirms and schedules one job as the wizards do, without windows:
//   zel_schedule yes|no backup DESTINATION ROOT...
//   zel_schedule yes|no restore BACKUPFILE SOURCE DESTINATION [SOURCE DESTINATION]...
// Messages go to standard error; exit status 0 when the job was scheduled, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/script.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || (args[0] != "yes" && args[0] != "no")) {
    std::fprintf(stderr, "usage: zel_schedule yes|no backup DEST ROOT... | restore FILE SRC DST...\n");
    return 1;
  }
  const std::string path = ScriptPath();
  ScriptUi ui{[](const std::string& key) { return key; },
              [](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); },
              [&](const std::string&) { return args[0] == "yes" ? ScriptAnswer::Yes : ScriptAnswer::No; },
              [] { std::exit(0); }};
  ScriptJobResult result;
  if (args[1] == "backup") {
    std::vector<std::string> roots(args.begin() + 3, args.end());
    result = ConfirmAndRunJob(
        ui, "", [&] { return CreatePartitionBackupScript(path, args[2], "", false, roots, false, ""); },
        [&] { return ScheduleBackup(path, args[2]); });
  } else {
    std::vector<std::string> sources, destinations;
    for (size_t i = 3; i + 1 < args.size(); i += 2) {
      sources.push_back(args[i]);
      destinations.push_back(args[i + 1]);
    }
    result = ConfirmAndRunJob(
        ui, "", [&] { return CreateRestoreScript(path, args[2], 2, sources, destinations); },
        [&] { return ScheduleRestore(path); });
  }
  return result == ScriptJobResult::Restarting ? 0 : 1;
}
