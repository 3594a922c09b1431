/*
 * Lays the program's files out in the host folder behind the machine's C: drive, then runs the
 * scripted user against that machine's directory through ntsim.
 */
#include "tests/frontend/pelquin_install.h"

#include <cstdlib>
#include <filesystem>

namespace frontendtest {

namespace fs = std::filesystem;

void InstallPelquin(const win32test::Win32Machine& m, bool withRegistryFile) {
  const fs::path folder = m.HostPath('C', kInstallFolder);
  const fs::path source = ZEL_FRONTEND_SOURCE;
  fs::create_directories(folder);
  // Overwriting lets a test install twice; nothing is deleted, so an earlier dev_spec.reg survives
  // a later call without it.
  fs::copy(source / "configs", folder / "configs", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const fs::directory_entry& file : fs::directory_iterator(source / "install")) {
    if (!withRegistryFile && file.path().filename() == "dev_spec.reg") continue;
    fs::copy_file(file.path(), folder / file.path().filename(), fs::copy_options::overwrite_existing);
  }
}

zeltest::RunResult RunPelquinUser(const win32test::Win32Machine& m, const std::vector<std::string>& actions) {
  // Real windows, without a display.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Actions follow the program, so {"exit"} runs as win32 DIR -- PELQUIN_USER exit.
  std::vector<std::string> argv = {"win32", m.Dir(), "--", PELQUIN_USER};
  argv.insert(argv.end(), actions.begin(), actions.end());
  return zeltest::RunNtsim(argv, {.joinOutput = true});
}

}  // namespace frontendtest
