/*
 * Loads the job script into one heap buffer, publishes it through ScriptText and ScriptTextLength,
 * and then removes the file. ScriptIntake gets its path from FormScriptNtPath and its buffer size
 * from ScriptBufferSize. It leaves the file in place when it cannot be opened or measured, or when
 * memory runs out.
 */
#include "native/app/script_intake.h"

#include "native/env/env.h"
#include "platform/nt/crt.h"

uint32_t ScriptBufferSize(uint64_t scriptBytes) {
  if (scriptBytes > kMaxScriptBytes) scriptBytes = 0;
  // The cap comes first, so the sum fits 32 bits: 1000 bytes give 17384, raised to 65536, and
  // 60000 bytes give 76384.
  uint64_t size = scriptBytes + kScriptSlackBytes;
  return static_cast<uint32_t>(size < kMinScriptBufferBytes ? kMinScriptBufferBytes : size);
}

void FormScriptNtPath(WCHAR (&out)[kScriptNtPathChars], const WCHAR* path) {
  if (_snwprintf(out, kScriptNtPathChars, u"\\??\\%s", path) < 0) out[kScriptNtPathChars - 1] = 0;
}

IntakeResult ScriptIntake(MainContext* context) {
  WCHAR ntPath[kScriptNtPathChars];
  FormScriptNtPath(ntPath, context->ScriptPath);
  NTSTATUS status = EnvFileOpenW(ntPath, 0xC0000000u, 3, &context->ScriptHandle);
  if (!StatusSucceeded(status)) return IntakeResult::NotOpened;
  uint64_t size = 0;
  status = EnvFileGetSize(context->ScriptHandle, &size);
  if (!StatusSucceeded(status)) {
    EnvFileClose(context->ScriptHandle);
    return IntakeResult::NotOpened;
  }
  // A script that is too large to hold is read as an empty one, which the dispatch refuses.
  uint32_t wanted = size > kMaxScriptBytes ? 0 : static_cast<uint32_t>(size);
  ScriptText = static_cast<uint8_t*>(EnvMemAlloc(ENV_HEAP_DEFAULT, 0, ScriptBufferSize(size)));
  if (ScriptText == nullptr) {
    EnvFileClose(context->ScriptHandle);
    return IntakeResult::NoMemory;
  }
  uint32_t count = 0;
  if (wanted != 0) {
    status = EnvFileRead(context->ScriptHandle, ScriptText, wanted, &count);
    if (!StatusSucceeded(status)) count = 0;
  }
  ScriptTextLength = count;
  // The slack behind the text leaves room for these two zero bytes, whatever the count.
  ScriptText[count] = 0;
  ScriptText[count + 1] = 0;
  EnvFileClose(context->ScriptHandle);
  EnvFileSetAttributesW(ntPath, 0x80);
  EnvFileDeleteW(ntPath);
  return IntakeResult::Loaded;
}
