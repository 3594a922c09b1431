// Pelquin, the front end: the application object and the program's configuration files on the
// machine, then the start-up.
#include <cstdio>
#include <exception>

#include "frontend/start_up.h"
#include "frontend/win32_config_files.h"
#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TWin32ConfigFiles files;
  SetConfigFiles(&files);
  try {
    return FrontEndMain();
  } catch (const std::exception& error) {
    // Only the start-up's own steps get here; the windows' handlers drop their errors.
    std::fprintf(stderr, "Pelquin: %s\n", error.what());
    return 1;
  }
}
