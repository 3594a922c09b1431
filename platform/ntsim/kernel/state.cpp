/*
 * Holds the one process-wide state object, reached through S(), and the helpers that the rest of
 * the kernel builds on: handles, event logging, process endings, the clock and name handling.
 * Handles own their objects through shared pointers, and lookups hand out further references, so
 * an object can outlive its handle. Events go to the attached machine's queue and are dropped when
 * no machine is attached. The clock either follows the host or, with fixedTime set, moves only
 * when PassTime adds to simElapsed.
 */
#include "platform/ntsim/kernel/kernel.h"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ntsim::kernel {

State& S() {
  static State state;
  return state;
}

Machine* M() { return S().machine.get(); }

// Handle values rise in steps of 4 and RemoveHandle does not give them back, so a stale handle
// does not come to mean a newer object.
HANDLE AddHandle(std::shared_ptr<Object> object) {
  State& s = S();
  uintptr_t h = s.nextHandle;
  s.nextHandle += 4;
  s.handles[h] = std::move(object);
  return reinterpret_cast<HANDLE>(h);
}

std::shared_ptr<Object> FindHandle(HANDLE h) {
  auto& handles = S().handles;
  auto it = handles.find(reinterpret_cast<uintptr_t>(h));
  return it == handles.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE h) {
  auto& handles = S().handles;
  auto it = handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == handles.end()) return false;
  // Destroy outside the map: a closing object may look at other handles.
  std::shared_ptr<Object> keep = std::move(it->second);
  handles.erase(it);
  keep.reset();
  return true;
}

// The table is emptied before the objects are destroyed, so a destructor that looks up a handle
// finds none. The explicit clear is needed because a moved-from map has no guaranteed content.
void DropAllHandles() {
  auto handles = std::move(S().handles);
  S().handles.clear();
  handles.clear();
}

// Queued: a raw transfer logs one event per call, and a lock and a write for each would cost
// more than the transfer. Every end of the process writes them (EndProcess, the end of a forked
// native process, letting the machine go), and so does reading the log.
void LogEvent(const std::string& kind, const std::string& details) {
  // An event counts as activity, so the idle count restarts even when no machine is attached.
  S().idleDelays = 0;
  if (Machine* m = M()) m->QueueEvent(kind, details);
}

void FlushEvents() {
  if (Machine* m = M()) m->FlushEvents();
}

// Written digit by digit: every raw transfer's event carries three of them, and a formatted
// print costs more than the rest of the event.
namespace {
// Digits come out lowest first and are then reversed. For 0x1A with minDigits 8 the buffer
// collects A, 1 and six zeros, giving 0x0000001A. The do loop makes zero yield one digit, and
// minDigits must not exceed 16.
std::string HexDigits(uint64_t v, int minDigits) {
  static const char kDigits[] = "0123456789ABCDEF";
  char buf[2 + 16];
  int n = 0;
  char reversed[16];
  do {
    reversed[n++] = kDigits[v & 0xF];
    v >>= 4;
  } while (v != 0);
  while (n < minDigits) reversed[n++] = '0';
  buf[0] = '0';
  buf[1] = 'x';
  for (int i = 0; i < n; ++i) buf[2 + i] = reversed[n - 1 - i];
  return std::string(buf, static_cast<size_t>(2 + n));
}
}  // namespace

std::string Hex32(uint32_t v) { return HexDigits(v, 8); }

std::string HexN(uint64_t v) { return HexDigits(v, 1); }

// ---- endings ------------------------------------------------------------------------

namespace {
struct TerminalSave {
  bool saved = false;
  termios mode{};
};
TerminalSave& Term() {
  static TerminalSave t;
  return t;
}
}  // namespace

void SaveTerminalForRaw(const termios& mode) {
  Term().mode = mode;
  Term().saved = true;
}

// Clearing the flag makes a second call do nothing, so a later mode is not overwritten.
void RestoreTerminal() {
  if (Term().saved) {
    tcsetattr(0, TCSANOW, &Term().mode);
    Term().saved = false;
  }
}

// _exit runs no destructors or exit handlers, so queued events and the terminal mode must be dealt
// with first. The message follows the restore and so prints in the normal terminal mode.
void EndProcess(int exitCode, const std::string& message) {
  FlushEvents();
  RestoreTerminal();
  if (!message.empty()) {
    std::string text = message;
    if (text.back() != '\n') text += '\n';
    ssize_t ignored = write(2, text.data(), text.size());
    (void)ignored;
  }
  _exit(exitCode);
}

// Text may arrive in pieces, so the unfinished line is kept between calls. After "ab\r\n"
// lastScreenLine is "ab": the empty line between \r and \n does not replace it.
void NoteScreenText(const std::string& utf8) {
  State& s = S();
  s.idleDelays = 0;
  for (char c : utf8) {
    if (c == '\n' || c == '\r') {
      if (!s.screenLine.empty()) s.lastScreenLine = s.screenLine;
      s.screenLine.clear();
    } else {
      s.screenLine += c;
    }
  }
  if (!s.screenLine.empty()) s.lastScreenLine = s.screenLine;
}

// ---- clock ----------------------------------------------------------------------------

namespace {
constexpr int64_t kUnixEpochIn1601 = 116444736000000000LL;  // 100 ns units from 1601 to 1970
}

int64_t Now() {
  State& s = S();
  if (s.fixedTime) return s.fixedStart + s.simElapsed;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochIn1601 + static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

// Under fixed time this returns at once and only moves the clock. Otherwise it sleeps: 15000000
// units become 1 second and 500000000 nanoseconds.
void PassTime(int64_t units) {
  if (units <= 0) return;
  State& s = S();
  if (s.fixedTime) {
    s.simElapsed += units;
    return;
  }
  timespec ts{};
  ts.tv_sec = units / 10000000LL;
  ts.tv_nsec = (units % 10000000LL) * 100;
  // nanosleep writes the remaining time back into ts, so a sleep cut short by a signal resumes
  // with what is left.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// Negative timeouts are spans and the others absolute times: -10000000 gives one second, while a
// time already past gives 0.
int64_t RelativeSpan(const LARGE_INTEGER& timeout) {
  if (timeout.QuadPart < 0) {
    // The most negative value cannot be negated; it means "practically for ever".
    return timeout.QuadPart == INT64_MIN ? INT64_MAX : -timeout.QuadPart;
  }
  int64_t now = Now();
  return timeout.QuadPart > now ? timeout.QuadPart - now : 0;
}

// ---- text ------------------------------------------------------------------------------

std::u16string U16Of(const UNICODE_STRING* s) {
  if (!s || !s->Buffer) return {};
  return std::u16string(s->Buffer, s->Length / 2);
}

std::string Utf8Of(const std::u16string& s) { return Utf16ToUtf8(s.data(), s.size()); }

std::string Utf8Of(const UNICODE_STRING* s) { return Utf8Of(U16Of(s)); }

std::u16string Upcase(const std::u16string& s) {
  std::u16string out(s);
  for (auto& c : out) c = RtlUpcaseUnicodeChar(c);
  return out;
}

bool IEqual(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (RtlUpcaseUnicodeChar(a[i]) != RtlUpcaseUnicodeChar(b[i])) return false;
  return true;
}

bool StartsWithI(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && IEqual(s.substr(0, prefix.size()), prefix);
}

// With a root handle the name must be relative, and one backslash is put between the two parts
// unless the base already ends in one. An empty name means the root object itself. Without a root
// the name is passed on as it is, even when empty.
NTSTATUS NameOf(POBJECT_ATTRIBUTES oa, std::u16string& out) {
  if (!oa || !oa->ObjectName) return STATUS_OBJECT_NAME_INVALID;
  std::u16string name = U16Of(oa->ObjectName);
  if (oa->RootDirectory) {
    auto root = FindHandle(oa->RootDirectory);
    if (!root) return STATUS_INVALID_HANDLE;
    std::u16string base = root->NtName();
    if (base.empty()) return STATUS_OBJECT_TYPE_MISMATCH;
    if (!name.empty() && name[0] == u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    if (name.empty()) {
      out = base;
    } else {
      out = base;
      if (out.back() != u'\\') out += u'\\';
      out += name;
    }
    return STATUS_SUCCESS;
  }
  out = name;
  return STATUS_SUCCESS;
}

std::u16string KeyObject::NtName() const { return Utf8ToUtf16(path); }

}  // namespace ntsim::kernel
