// Process-wide state of the simulated kernel: the attached machine, the
// handle table, the clock and the ways a native process ends.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/nt/nt.h"
#include "platform/ntsim/machine/machine.h"

namespace ntsim::kernel {

enum class ObjKind { File, RawDevice, Keyboard, Conio, Key, Event, Token };

struct Object {
  explicit Object(ObjKind k) : kind(k) {}
  virtual ~Object() = default;
  // The object's NT name, for names given relative to it.
  virtual std::u16string NtName() const { return u""; }
  ObjKind kind;
};

struct EventObject : Object {
  EventObject() : Object(ObjKind::Event) {}
  bool signaled = false;
  bool autoReset = false;  // synchronization event
};

struct KeyObject : Object {
  KeyObject() : Object(ObjKind::Key) {}
  std::string path;  // normalised \REGISTRY\... form
  std::u16string NtName() const override;
};

struct State {
  std::unique_ptr<Machine> machine;
  bool rescue = false;
  bool fixedTime = false;
  int64_t fixedStart = 0;
  int64_t simElapsed = 0;           // 100 ns units moved by delays and waits on a fixed clock
  std::map<uintptr_t, std::shared_ptr<Object>> handles;
  uintptr_t nextHandle = 0x10;
  int reportFd = -1;                // forked native process: where the terminate status goes
  std::string lastScreenLine;       // for the keys-exhausted ending
  std::string screenLine;           // the line being written
  int idleDelays = 0;               // delays in a row with nothing else done and no key possible
};

State& S();
Machine* M();  // the attached machine, or null

HANDLE AddHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindHandle(HANDLE h);
template <class T>
std::shared_ptr<T> FindAs(HANDLE h, ObjKind kind) {
  auto o = FindHandle(h);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
bool RemoveHandle(HANDLE h);
void DropAllHandles();

// Appends to the machine's event log when attached.
void LogEvent(const std::string& kind, const std::string& details);
// Writes the queued events now.
void FlushEvents();
std::string Hex32(uint32_t v);   // "0x0000001C"-style, 8 digits
std::string HexN(uint64_t v);    // "0x1c"-style, shortest

// Ends the native process: message (may be empty) to standard error, then exit code.
[[noreturn]] void EndProcess(int exitCode, const std::string& message);
// Terminal settings are put back before any ending.
void RestoreTerminal();
void NoteScreenText(const std::string& utf8);

// Clock: 100 ns units since 1601.
int64_t Now();
// Lets `units` (> 0) of time pass: a real sleep, or a step of the fixed clock.
void PassTime(int64_t units);
// Converts an NT timeout (negative relative, positive absolute) to a relative span >= 0.
int64_t RelativeSpan(const LARGE_INTEGER& timeout);

// Text helpers.
std::string Utf8Of(const UNICODE_STRING* s);
std::u16string U16Of(const UNICODE_STRING* s);
std::string Utf8Of(const std::u16string& s);
// Full NT name of an object attributes record (RootDirectory resolved for keys and directories).
NTSTATUS NameOf(POBJECT_ATTRIBUTES oa, std::u16string& out);
std::u16string Upcase(const std::u16string& s);
bool IEqual(const std::u16string& a, const std::u16string& b);
bool StartsWithI(const std::u16string& s, const std::u16string& prefix);

// Writes an I/O status block when one is given.
inline void SetIosb(PIO_STATUS_BLOCK iosb, NTSTATUS status, ULONG_PTR information) {
  if (iosb) {
    iosb->Status = status;
    iosb->Information = information;
  }
}

}  // namespace ntsim::kernel
