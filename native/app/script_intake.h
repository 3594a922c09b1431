// Reading the job script into memory and deleting its file.
#pragma once

#include "native/app/command_line.h"
#include "native/app/program_state.h"

// "\??\" and a script path of at most the argument block's text.
constexpr uint32_t kScriptNtPathChars = 4 + kArgumentTextChars + 1;
// A script larger than this is treated like one that cannot be read.
constexpr uint64_t kMaxScriptBytes = 16ull << 20;
constexpr uint32_t kScriptSlackBytes = 16384;
constexpr uint32_t kMinScriptBufferBytes = 65536;

// max(size + 16 KiB, 64 KiB), computed in 64 bits; a size beyond kMaxScriptBytes counts as 0.
uint32_t ScriptBufferSize(uint64_t scriptBytes);

// The script's NT path "\??\" + path, zero-terminated.
void FormScriptNtPath(WCHAR (&out)[kScriptNtPathChars], const WCHAR* path);

enum class IntakeResult {
  Loaded,       // ScriptText holds the text (possibly empty) and the file is deleted
  NotOpened,    // the script cannot be opened or its size learned: end quietly
  NoMemory,     // the buffer could not be had: end quietly
};

// Reads the file named by the context's ScriptPath into ScriptText and deletes it.
IntakeResult ScriptIntake(MainContext* context);
