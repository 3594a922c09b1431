// ntsim boot (the Session Manager's part) and ntsim run (one program).
#include <cstdio>

#include "platform/ntsim/machine/machine.h"
#include "tools/ntsim/commands.h"
#include "tools/ntsim/launch.h"

namespace ntsimcli {
namespace {

// Registry key whose BootExecute value lists the programs that CmdBoot runs.
const char kSessionManager[] = "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Started by boot --rescue in place of the BootExecute list.
const char kNativeProgram[] = "sorquent";

// What boot and run take from their words. hasKeys is kept apart from keys so that --keys with an
// empty script still counts as given, and MakeLaunch passes both on.
struct BootOptions {
  std::string dir;
  bool hasKeys = false;
  std::string keys;
  bool rescue = false;
  std::vector<std::string> program;  // run: PROGRAM ARGS...
};

// Parses DIR [--keys KEYS] [--rescue] [-- PROGRAM ARGS...]; returns false after printing why.
bool ParseBootOptions(const Args& args, bool wantProgram, BootOptions& o, int& status) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--keys") {
      // The word after --keys is taken as it stands, even if it begins with two dashes; only a
      // missing word is refused.
      if (i + 1 >= args.size()) {
        status = Usage("--keys needs a key script");
        return false;
      }
      o.hasKeys = true;
      o.keys = args[++i];
    } else if (a == "--rescue") {
      o.rescue = true;
    } else if (a == "--" && wantProgram) {
      // Everything after the separator belongs to the program, so options there are not read as
      // ours. For boot wantProgram is false, and the separator falls through to the
      // unexpected-argument branch.
      o.program.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (o.dir.empty() && a.rfind("--", 0) != 0) {
      // Only the first plain word becomes the folder; a second one, or an unknown option, is
      // refused below.
      o.dir = a;
    } else {
      status = Usage("unexpected argument '" + a + "'");
      return false;
    }
  }
  if (o.dir.empty()) {
    status = Usage("a machine folder is needed");
    return false;
  }
  if (wantProgram && o.program.empty()) {
    status = Usage("run needs -- PROGRAM [ARGS...]");
    return false;
  }
  if (o.hasKeys) {
    // The strokes are parsed only to report a bad script before anything starts. The program gets
    // the original text, not this vector.
    std::vector<ntsim::KeyStroke> strokes;
    std::string error;
    if (!ntsim::ParseKeyScript(o.keys, strokes, error)) {
      status = Fail("--keys: " + error);
      return false;
    }
  }
  return true;
}

std::string FirstWord(const std::string& entry) {
  size_t b = entry.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = entry.find_first_of(" \t", b);
  return entry.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// Splits at blanks and tabs with no regard for quotes: autocheck "a b" gives three words, the last
// two still carrying their quote marks.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    size_t b = s.find_first_not_of(" \t", i);
    if (b == std::string::npos) break;
    size_t e = s.find_first_of(" \t", b);
    if (e == std::string::npos) e = s.size();
    w.push_back(s.substr(b, e - b));
    i = e;
  }
  return w;
}

// BootExecute entries: the strings of a REG_MULTI_SZ (to the first empty one), or one REG_SZ.
std::vector<std::string> BootEntries(const ntsim::RegValue& v) {
  std::vector<std::string> entries;
  if (v.type != ntsim::kRegMultiSz && v.type != ntsim::kRegSz && v.type != ntsim::kRegExpandSz) return entries;
  std::u16string s;
  // Registry strings are UTF-16LE, low byte first; an odd byte at the end is dropped.
  for (size_t i = 0; i + 1 < v.data.size(); i += 2) s += static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
  size_t start = 0;
  // Running one step past the last unit also takes a final string that has no terminator. For ab,
  // 0, cd, 0, 0 the cuts fall at 2 and 5, and at 6 i equals start, which is the empty string that
  // ends the list.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == 0) {
      if (i == start) break;
      entries.push_back(ntsim::Utf16ToUtf8(s.data() + start, i - start));
      if (v.type != ntsim::kRegMultiSz) break;
      start = i + 1;
    }
  }
  return entries;
}

// After a program ended: say what it asked for and whether the boot goes on.
int Report(ntsim::Machine& m, const std::string& name, int status) {
  m.AppendEvent("boot", "end " + name + " status=" + std::to_string(status));
  if (status == ntsim::kExitRestart) {
    // The exit status is the same for a shutdown and a restart; the machine's power state tells
    // them apart.
    ntsim::PowerAction a = m.Power();
    bool off = a == ntsim::PowerAction::Shutdown || a == ntsim::PowerAction::PowerOff;
    const char* what = off ? "a shutdown" : "a restart";
    std::printf("%s asked for %s\n", name.c_str(), what);
  } else if (status == ntsim::kExitKeysExhausted) {
    std::fprintf(stderr, "ntsim: %s waited for a key after the key script ran out\n", name.c_str());
  } else if (status == ntsim::kExitFault) {
    std::fprintf(stderr, "ntsim: %s ended with an unguarded fault\n", name.c_str());
  }
  return status;
}

Launch MakeLaunch(const BootOptions& o, const std::string& program, const std::string& commandLine) {
  Launch l;
  l.program = program;
  l.commandLine = commandLine;
  l.argv = Words(commandLine);
  // A launch needs at least one argv entry, because RunNative names the program by argv[0] in its
  // messages.
  if (l.argv.empty()) l.argv.push_back(program);
  l.hasKeys = o.hasKeys;
  l.keys = o.keys;
  l.rescue = o.rescue;
  return l;
}

}  // namespace

int CmdBoot(const Args& args) {
  BootOptions o;
  int status = 1;
  if (!ParseBootOptions(args, false, o, status)) return status;
  std::string error;
  auto m = ntsim::Machine::Open(o.dir, error);
  if (!m) return Fail(error);
  if (!m->PrepareRun(error)) return Fail(error);
  m->AppendEvent("boot", o.rescue ? "start rescue" : "start");
  if (o.rescue) {
    std::string program = FindProgram(kNativeProgram);
    // A missing program is an error here, whereas a BootExecute entry that cannot be found is only
    // skipped.
    if (program.empty()) return Fail(std::string("rescue boot: ") + kNativeProgram + " is not on this machine (not found next to ntsim)");
    m->AppendEvent("boot", std::string("run ") + kNativeProgram);
    int rc = RunNative(*m, MakeLaunch(o, program, kNativeProgram));
    Report(*m, kNativeProgram, rc);
    if (rc == ntsim::kExitEnded) std::printf("Windows goes on starting\n");
    return rc;
  }
  ntsim::RegValue value;
  std::vector<std::string> entries;
  // Without the value the list stays empty, and the boot goes straight on to Windows.
  if (m->RegGet(kSessionManager, "BootExecute", value)) entries = BootEntries(value);
  else std::printf("BootExecute is not set\n");
  for (const auto& entry : entries) {
    std::string name = FirstWord(entry);
    // An entry made only of blanks has no program name and is passed over without an event.
    if (name.empty()) continue;
    std::string program = FindProgram(name);
    if (program.empty()) {
      std::printf("skipping %s: not on this machine\n", name.c_str());
      m->AppendEvent("boot", "skip " + name);
      continue;
    }
    m->AppendEvent("boot", "run " + entry);
    // The program sees the entry as a whole, its own name included, as the command line.
    int rc = RunNative(*m, MakeLaunch(o, program, entry));
    Report(*m, name, rc);
    // Any status but a normal end stops the boot: later entries are not run, Windows is not
    // reported as starting, and the status becomes that of ntsim.
    if (rc != ntsim::kExitEnded) return rc;
  }
  m->AppendEvent("boot", "windows starting");
  std::printf("Windows goes on starting\n");
  return 0;
}

int CmdRun(const Args& args) {
  BootOptions o;
  int status = 1;
  if (!ParseBootOptions(args, true, o, status)) return status;
  std::string error;
  auto m = ntsim::Machine::Open(o.dir, error);
  if (!m) return Fail(error);
  const std::string& name = o.program[0];
  // A name with a slash is used as a host path; a bare one is looked up next to ntsim.
  std::string program = name.find('/') != std::string::npos ? name : FindProgram(name);
  if (program.empty()) return Fail(name + " is not on this machine (not found next to ntsim)");
  std::string commandLine;
  for (const auto& a : o.program) commandLine += (commandLine.empty() ? "" : " ") + a;
  // Done after the program lookup, so a mistyped name returns before the run is prepared or
  // logged.
  if (!m->PrepareRun(error)) return Fail(error);
  m->AppendEvent("run", commandLine);
  Launch l = MakeLaunch(o, program, commandLine);
  // Replaces the split that MakeLaunch made. The joined line has lost the borders between words:
  // prog "a b" would come back as three arguments, while o.program still holds the two that the
  // shell passed.
  l.argv = o.program;
  int rc = RunNative(*m, l);
  return Report(*m, name, rc);
}

}  // namespace ntsimcli
