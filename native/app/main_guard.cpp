/*
 * Runs a routine under the platform guard and reports a nonzero code by name.
 */
#include "native/app/main_guard.h"

#include "native/env/env.h"

NTSTATUS MainGuardedCall(const char* name, PLAT_GUARDED_ROUTINE routine, void* context) {
  NTSTATUS code = PlatGuardedCall(routine, context);
  if (code != 0 && name != nullptr) EnvPrintf("%s(): internal error\n", name);
  return code;
}
