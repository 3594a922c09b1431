/*
 * Reads once and, only if no keyboard answers, prints the notice and polls every 100 ms until a
 * key arrives.
 */
#include "native/app/answer_key.h"

#include "native/env/env.h"

namespace {
constexpr ULONG kPollMilliseconds = 100;
}

WCHAR ReadAnswerKey() {
  WCHAR key = EnvConsReadKey(nullptr, 0, FALSE);
  if (key != ENV_KEY_NONE) return key;
  EnvPrintf("No keyboard\n");
  while (key == ENV_KEY_NONE) {
    EnvDelay(kPollMilliseconds);
    key = EnvConsReadKey(nullptr, 0, FALSE);
  }
  return key;
}
