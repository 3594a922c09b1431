// Test and tool API of the simulated machine (C++, Linux side only).
// Lets a test create a machine folder, attach the current process to it so
// that platform/nt calls work in-process, feed keys, and run a function as a
// native process in a forked child to see how that process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"

namespace ntsim {

// ---- machine folders ------------------------------------------------------------

// Creates a fresh machine in a new temporary folder (under $TMPDIR or /tmp):
// from the embedded default when descriptionText is empty, else from that text.
// Returns the folder, or "" with `error` filled.
std::string CreateTempMachine(std::string& error, const std::string& descriptionText = "");
// Removes a folder made by CreateTempMachine (recursively). Safe on "".
void RemoveMachineFolder(const std::string& dir);

// ---- attaching the current process ---------------------------------------------

// Attaches this process to an existing machine folder: from now on the NT
// calls of platform/nt act on that machine. Replaces any earlier attachment
// (its handles are dropped). The keyboard starts with no keys and no terminal.
bool Attach(const std::string& dir, std::string& error);
void Detach();
bool IsAttached();
// The attached machine (null when none); for tests that inspect logs or set faults.
Machine* AttachedMachine();

// Rescue start: BootExecute reads as absent and \Device\Conio exists.
void SetRescue(bool rescue);
// Fixed clock for this process: 100 ns units since 1601; time then moves only
// through delays and timed waits, which do not sleep for real. Attach takes
// the machine description's start time when it has one.
void SetFixedTime(int64_t start);
void SetRealTime();

// ---- keyboard ---------------------------------------------------------------------

// Replaces the queued keys with a key script ("Enter Esc Shift+1 abc").
bool SetKeys(const std::string& keys, std::string& error);
void SetKeyStrokes(const std::vector<KeyStroke>& strokes);
// Appends records to the queue (as if they were typed now).
void PushKeyStrokes(const std::vector<KeyStroke>& strokes);
// Open source: more keys may still come (as from a terminal), so a read with
// an empty queue pends instead of ending the process with the keys-exhausted
// status. Closed (the default) for scripts.
void SetKeySourceOpen(bool open);
// Reads keys from the host terminal on standard input (raw mode while reading).
void UseTerminalKeys();
size_t QueuedKeyCount();

// ---- native processes ---------------------------------------------------------------

struct NativeResult {
  int exitCode = -1;          // 0 ended, 10 restart asked, 20 keys ran out, 30 unguarded fault/trap
  bool terminated = false;    // ended through NtTerminateProcess
  uint32_t ntStatus = 0;      // the status NtTerminateProcess was given
  std::string out;            // the child's standard output (the boot screen)
  std::string err;            // the child's standard error
};

// Runs body in a forked child attached to the same machine, as a native
// process: returning from body ends it with exit code 0. The parent waits
// (at most timeoutSeconds, then kills the child and reports exit code -1).
NativeResult RunNativeProcess(const std::function<void()>& body, int timeoutSeconds = 60);

// ---- logs ---------------------------------------------------------------------------

std::string ReadScreenLog();
std::string ReadDebugLog();
std::string ReadEventLog();
// Event log lines whose kind (the word after the sequence number) is `kind`,
// without the sequence number: "open \??\C:\x access=...".
std::vector<std::string> EventsOfKind(const std::string& kind);

}  // namespace ntsim
