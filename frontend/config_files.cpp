/*
 * Keeps one program-wide TConfigFiles pointer without owning it; ConfigFiles throws until
 * SetConfigFiles has supplied one.
 */
#include "frontend/config_files.h"

#include "platform/vcl/sysutils.h"

namespace {
TConfigFiles* current = nullptr;
}

TConfigFiles& ConfigFiles() {
  if (!current) throw Exception("No file system is attached to the configuration files");
  return *current;
}

// Passing null detaches the current object, and the caller must keep an attached one alive.
void SetConfigFiles(TConfigFiles* files) { current = files; }
