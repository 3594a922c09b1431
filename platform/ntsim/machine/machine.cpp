// An opened machine folder: paths, logs, fault rules and power state.
#include "platform/ntsim/machine/machine.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/ntsim/machine/host_io.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {

// Replaces the output with the file's bytes. It is cleared before the open, so a missing file
// leaves it empty, while a read error may leave part of the content.
bool ReadFileText(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return true;
}

// Writes a temporary file in the same folder and renames it over the target, so a reader finds
// either the old content or the new. The process number in the temporary name keeps two processes
// from writing into the same one.
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string& error) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const HostMoved moved = HostWrite(fd, content.data(), content.size());
  bool ok = moved.done == content.size();
  // No progress and no host error: the message still names a cause.
  if (!ok) errno = moved.cause != 0 ? moved.cause : EIO;
  // A host may report a failed write only at close, so this result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// These words are what power.txt holds; Power compares against them, so both directions change
// together.
const char* PowerActionName(PowerAction a) {
  switch (a) {
    case PowerAction::None: return "none";
    case PowerAction::Reboot: return "reboot";
    case PowerAction::Shutdown: return "shutdown";
    case PowerAction::PowerOff: return "poweroff";
  }
  return "none";
}

namespace {

// Blank lines and lines starting with # are skipped but still counted, so the number in an error
// is the one an editor shows.
bool LoadFaults(const std::string& path, std::vector<FaultRule>& rules, std::string& error) {
  rules.clear();
  std::string content;
  if (!ReadFileText(path, content)) return true;  // no file: no faults
  size_t pos = 0;
  int line = 0;
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    // The last line may lack its line break.
    if (nl == std::string::npos) nl = content.size();
    std::string l = content.substr(pos, nl - pos);
    pos = nl + 1;
    ++line;
    size_t first = l.find_first_not_of(" \t\r");
    if (first == std::string::npos || l[first] == '#') continue;
    FaultRule r;
    std::string why;
    if (!ParseFaultRule(l, r, why)) {
      error = path + " line " + std::to_string(line) + ": " + why;
      return false;
    }
    rules.push_back(r);
  }
  return true;
}

// Expects a capital letter: 'C' gives "c".
std::string Lower(char letter) { return std::string(1, static_cast<char>(letter - 'A' + 'a')); }

// Appends s with its line breaks turned into spaces: an event stays on its line.
void AppendOneLine(std::string& out, const std::string& s) {
  // Only the newly added part is scanned. The text before it may hold queued events whose closing
  // line breaks must stay.
  const size_t from = out.size();
  out += s;
  for (size_t i = from; i < out.size(); ++i)
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

// The calling process, asked of the system once per process: every event asks who queues it, to
// tell a forked child's events from its parent's. A child learns its own number at the fork.
std::atomic<pid_t> gProcessId{0};

pid_t ProcessId() {
  // The static's initializer registers the fork handler once per process. Without it a child would
  // inherit the cached number and pass for its parent.
  static const bool watching = [] {
    ::pthread_atfork(nullptr, nullptr, [] { gProcessId.store(::getpid(), std::memory_order_relaxed); });
    return true;
  }();
  (void)watching;
  pid_t pid = gProcessId.load(std::memory_order_relaxed);
  // Threads that arrive here together store the same number, so no lock is needed.
  if (pid == 0) {
    pid = ::getpid();
    gProcessId.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// The number that begins the last line of the event log; lines may be longer than one read.
uint64_t LastEventNumber(int fd, uint64_t size) {
  // Skips the final line break, then searches backwards in blocks of up to 4096 bytes for the
  // break before the last line. For "1 a\n2 b\n" the size is 8, end becomes 7, the search stops
  // behind the break at offset 3, and the digits read from offset 4 give 2. An empty log gives 0,
  // so numbering starts at 1.
  uint64_t end = size;
  char last = 0;
  if (end > 0 && ::pread(fd, &last, 1, static_cast<off_t>(end - 1)) == 1 && last == '\n') --end;
  uint64_t start = end;
  char chunk[4096];
  while (start > 0) {
    uint64_t from = start > sizeof chunk ? start - sizeof chunk : 0;
    ssize_t r = ::pread(fd, chunk, static_cast<size_t>(start - from), static_cast<off_t>(from));
    if (r <= 0) break;
    uint64_t i = static_cast<uint64_t>(r);
    while (i > 0 && chunk[i - 1] != '\n') --i;
    if (i > 0) {
      start = from + i;
      break;
    }
    // No line break in this block: the line began earlier, so the search moves on to the block
    // before it.
    start = from;
  }
  char digits[24];
  ssize_t r = ::pread(fd, digits, sizeof digits, static_cast<off_t>(start));
  uint64_t n = 0;
  for (ssize_t i = 0; i < r && digits[i] >= '0' && digits[i] <= '9'; ++i) n = n * 10 + (digits[i] - '0');
  return n;
}

}  // namespace

Machine::~Machine() {
  // Queued events exist only in memory until flushed, and the flush needs the log.
  FlushEvents();
  CloseEventLog();
}

// Opens a machine folder and checks it as a whole: the description, the fault rules, the registry
// file if there is one, and the image of each disk. The first problem gives null with its cause,
// so a returned machine has passed all of these checks.
std::unique_ptr<Machine> Machine::Open(const std::string& dirIn, std::string& error) {
  if (dirIn.empty()) {
    error = "no machine folder given";
    return nullptr;
  }
  std::string dir = dirIn;
  char real[PATH_MAX];
  // If the path cannot be resolved, it is kept as given and the directory check decides.
  if (::realpath(dirIn.c_str(), real)) dir = real;
  if (!text::IsDirectory(dir)) {
    error = "machine folder " + dirIn + " does not exist";
    return nullptr;
  }
  std::string content;
  if (!ReadFileText(text::Join(dir, "machine.txt"), content)) {
    error = dirIn + " is not a machine folder (it has no machine.txt; make one with ntsim create)";
    return nullptr;
  }
  std::unique_ptr<Machine> m(new Machine());
  m->dir_ = dir;
  std::string why;
  if (!ParseDescription(content, m->desc_, why)) {
    error = text::Join(dir, "machine.txt") + ": " + why;
    return nullptr;
  }
  if (!LoadFaults(text::Join(dir, "faults.txt"), m->faults_, error)) return nullptr;
  // One counter per rule at the same index; CheckFault relies on the two lists having equal
  // length.
  m->faultCounts_.assign(m->faults_.size(), 0);
  std::vector<RegValue> values;
  std::vector<std::string> keys;
  std::string storePath = text::Join(dir, "registry.txt");
  // The registry is loaded here just to refuse an unreadable file early; the parsed values and
  // keys are dropped when Open returns.
  if (text::Exists(storePath) && !LoadRegistryFile(storePath, values, keys, error)) return nullptr;
  for (const auto& d : m->desc_.disks) {
    std::string image = m->DiskImagePath(d.number);
    uint64_t size = 0;
    if (!HostFileSize(image, size)) {
      error = "disk " + std::to_string(d.number) + ": image " + image + " is missing or cannot be opened";
      return nullptr;
    }
    DriveLayout layout;
    if (!ReadDriveLayout(image, layout, why)) {
      error = "disk " + std::to_string(d.number) + ": " + why;
      return nullptr;
    }
    // An image may be larger than its description, but not smaller.
    if (size < d.sizeBytes) {
      error = "disk " + std::to_string(d.number) + ": image " + image + " is " + std::to_string(size) +
              " bytes, shorter than the described " + std::to_string(d.sizeBytes);
      return nullptr;
    }
  }
  // A failure here does not fail Open. PrepareRun reports logs that cannot be written.
  text::MakeDirs(m->MetaFolder(), why);
  text::MakeDirs(text::Join(dir, "logs"), why);
  return m;
}

// The pointer leads into the machine's own description, so it must not outlive the machine.
const DiskDesc* Machine::FindDisk(uint32_t number) const {
  for (const auto& d : desc_.disks)
    if (d.number == number) return &d;
  return nullptr;
}

// A path from the description wins over the default name in the disks folder. An unknown disk
// gives an empty path.
std::string Machine::DiskImagePath(uint32_t number) const {
  const DiskDesc* d = FindDisk(number);
  if (!d) return "";
  if (!d->imagePath.empty()) return d->imagePath;
  return text::Join(text::Join(dir_, "disks"), "PHYSICALDRIVE" + std::to_string(number) + ".img");
}

DiskGeometry Machine::Geometry(uint32_t number) const {
  const DiskDesc* d = FindDisk(number);
  return GeometryForSize(d ? d->sizeBytes : 0);
}

const VolumeDesc* Machine::FindVolume(char letter) const {
  // Callers may pass either case; the comparison expects the description to hold capitals.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const auto& v : desc_.volumes)
    if (v.letter == letter) return &v;
  return nullptr;
}

// An empty result means that the letter has no volume or that it is a CD drive, whose files do not
// come from a fixed folder.
std::string Machine::VolumeFolder(char letter) const {
  const VolumeDesc* v = FindVolume(letter);
  if (!v) return "";
  switch (v->kind) {
    case VolumeKind::Disk:
    case VolumeKind::RamDisk:
      return text::Join(text::Join(dir_, "volumes"), Lower(v->letter));
    case VolumeKind::Subst:
      // An absolute target is used as it is; a relative one is taken from the machine folder.
      return v->target[0] == '/' ? v->target : text::Join(dir_, v->target);
    case VolumeKind::CdRom:
      return "";
  }
  return "";
}

// Finds the bytes on the physical disk that a volume covers, turning the partition's sectors into
// an offset and a length. The outputs are set only on true; RAM disks, substituted folders and CD
// drives have no such extent.
bool Machine::VolumeExtent(char letter, uint32_t& disk, uint64_t& offset, uint64_t& length) const {
  const VolumeDesc* v = FindVolume(letter);
  if (!v || v->kind != VolumeKind::Disk) return false;
  const DiskDesc* d = FindDisk(v->disk);
  if (!d) return false;
  for (const auto& p : d->partitions) {
    if (p.number == v->partition) {
      disk = v->disk;
      offset = p.startSector * kSectorSize;
      length = p.sectorCount * kSectorSize;
      return true;
    }
  }
  return false;
}

std::string Machine::MetaFolder() const { return text::Join(dir_, "meta"); }
std::string Machine::ScreenLogPath() const { return text::Join(dir_, "logs/screen.log"); }
std::string Machine::DebugLogPath() const { return text::Join(dir_, "logs/debug.log"); }
std::string Machine::EventLogPath() const { return text::Join(dir_, "logs/events.log"); }

void Machine::AppendScreen(const std::string& utf8) { text::AppendToFile(ScreenLogPath(), utf8); }
void Machine::AppendDebug(const std::string& utf8) { text::AppendToFile(DebugLogPath(), utf8); }

// The log stays open between events: a raw transfer logs one event per call, and opening the
// file for each would cost more than the transfer. It is opened again when the file was
// replaced or removed (no links left) and in a forked child, whose lock must not be its parent's.
int Machine::EventLogFd() {
  const pid_t pid = ProcessId();
  // A flock lock belongs to the open file, which a fork shares between parent and child. With the
  // inherited descriptor the two would not exclude each other.
  if (eventLogFd_ >= 0 && eventLogPid_ == pid) return eventLogFd_;
  CloseEventLog();  // in a forked child: only its own copy of the parent's descriptor
  eventLogFd_ = ::open(EventLogPath().c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  eventLogPid_ = pid;
  // No real log has this size, so the next WriteEvents is made to read the last number from the
  // file.
  eventLogSize_ = UINT64_MAX;
  return eventLogFd_;
}

void Machine::CloseEventLog() {
  if (eventLogFd_ >= 0) ::close(eventLogFd_);
  eventLogFd_ = -1;
}

// Writes at once and returns the event's number, or 0 when the log cannot be opened.
uint64_t Machine::AppendEvent(const std::string& kind, const std::string& details) {
  FlushEvents();  // what was queued comes first
  return WriteEvents(EventText(kind, details), 1);
}

// Collects events in memory and writes them together once they reach kEventBatch bytes, which
// saves a lock and a write per event. The rest waits for FlushEvents, the next AppendEvent or the
// destructor. With eventsAtOnce_ set, nothing is queued.
void Machine::QueueEvent(const std::string& kind, const std::string& details) {
  if (eventsAtOnce_) {
    AppendEvent(kind, details);
    return;
  }
  const int pid = ProcessId();
  if (queuePid_ != pid) {
    // Inherited from the process that forked this one, which writes them itself.
    queued_.clear();
    queuedCount_ = 0;
    queuePid_ = pid;
  }
  AppendEventText(queued_, kind, details);
  queuedCount_++;
  if (queued_.size() >= kEventBatch) FlushEvents();
}

void Machine::FlushEvents() {
  // A queue that carries another process's number was copied by a fork; writing it here would log
  // the parent's events twice.
  if (queuePid_ != ProcessId() || queuedCount_ == 0) return;
  // Taken out first: a write that faults, and ends the process, does not write them twice.
  std::string text = std::move(queued_);
  const uint64_t count = queuedCount_;
  queued_.clear();
  queuedCount_ = 0;
  WriteEvents(text, count);
}

std::string Machine::EventText(const std::string& kind, const std::string& details) {
  std::string line;
  AppendEventText(line, kind, details);
  return line;
}

// Appends one event as a single line ending in a line break. WriteEvents finds the events by these
// breaks and puts the number in front of each, so an event must contain no other break.
void Machine::AppendEventText(std::string& out, const std::string& kind, const std::string& details) {
  AppendOneLine(out, kind);
  if (!details.empty()) {
    out += ' ';
    AppendOneLine(out, details);
  }
  out += '\n';
}

// Writes count finished lines with consecutive numbers and returns the first of them, or 0 without
// a log. The exclusive lock spans finding the last number, numbering and writing, so processes
// that share the log do not hand out a number twice. The count must equal the number of lines, or
// the next batch would start at the wrong number.
uint64_t Machine::WriteEvents(const std::string& lines, uint64_t count) {
  int fd = EventLogFd();
  if (fd < 0) return 0;
  ::flock(fd, LOCK_EX);
  struct stat st {};
  bool known = ::fstat(fd, &st) == 0;
  if (known && st.st_nlink == 0) {
    // Replaced or removed under us: write where readers look.
    ::flock(fd, LOCK_UN);
    CloseEventLog();
    fd = EventLogFd();
    if (fd < 0) return 0;
    ::flock(fd, LOCK_EX);
    known = ::fstat(fd, &st) == 0;
  }
  uint64_t size = known ? static_cast<uint64_t>(st.st_size) : 0;
  // The remembered size is what this process left behind. If it still fits, nobody else has
  // appended and the last line need not be read.
  if (size != eventLogSize_) {
    // Another process wrote since: continue from the last line's number.
    nextEvent_ = LastEventNumber(fd, size) + 1;
  }
  const uint64_t first = nextEvent_;
  nextEvent_ += count;
  // Each line gets its number in front.
  std::string text;
  text.reserve(lines.size() + count * 8);
  uint64_t seq = first;
  // With nextEvent_ at 7, "a\nb\n" is written as "7 a\n8 b\n" and 7 is returned.
  for (size_t at = 0; at < lines.size();) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size() - 1;
    text += std::to_string(seq++);
    text += ' ';
    text.append(lines, at, end + 1 - at);
    at = end + 1;
  }
  // After a short write the size is marked unknown, so the next call takes its number from the
  // file.
  const bool whole = HostWrite(fd, text.data(), text.size()).done == text.size();
  // Every writer appends under the lock, so the size is known without asking again.
  eventLogSize_ = whole ? size + text.size() : UINT64_MAX;
  ::flock(fd, LOCK_UN);
  return first;
}

// Goes through all rules even after one has hit, so that each matching rule counts this call. If
// several fire at once, the first in the list decides the result.
FaultHit Machine::CheckFault(FaultOp op, const std::string& ntPath, uint64_t offset, uint64_t length) {
  FaultHit hit;
  for (size_t i = 0; i < faults_.size(); ++i) {
    const FaultRule& r = faults_[i];
    if (r.op != op || !GlobMatch(r.pathGlob, ntPath)) continue;
    if (r.hasRange) {
      // A length of 0 is treated as one byte, so such a call can still fall into a range. For the
      // range 100-200, a call at 190 with length 20 ends at 210 and overlaps; one at 200 does not.
      uint64_t end = offset + (length ? length : 1);
      if (!(offset < r.rangeEnd && end > r.rangeBegin)) continue;
    }
    uint64_t n = ++faultCounts_[i];
    // Without a call number the rule fires on every match. nth=3 fires on the third match alone,
    // from=3 on the third and those after it.
    bool fires = r.nth == 0 || (r.fromNth ? n >= r.nth : n == r.nth);
    if (fires && !hit.hit) {
      hit.hit = true;
      hit.status = r.status;
      hit.isShort = r.isShort;
      hit.shortCount = r.shortCount;
    }
  }
  return hit;
}

// Replaces the rules in faults.txt and in memory. Each rule is formatted, parsed and formatted
// again first, because a rule that changed on the way would behave differently once the folder is
// opened anew.
bool Machine::SetFaults(const std::vector<FaultRule>& rules, std::string& error) {
  std::string content;
  for (const auto& r : rules) {
    if (text::HoldsLineBreak(r.pathGlob)) {
      error = "fault rule path '" + text::Printable(r.pathGlob) + "' holds a line break, which faults.txt cannot keep";
      return false;
    }
    const std::string line = FormatFaultRule(r);
    FaultRule again;
    std::string readError;
    if (!ParseFaultRule(line, again, readError) || FormatFaultRule(again) != line) {
      error = "fault rule '" + text::Printable(line) + "' would not read back (" + readError + ")";
      return false;
    }
    content += line + "\n";
  }
  // The file goes first: if it cannot be written, the machine keeps its old rules and counters.
  if (!WriteFileAtomic(text::Join(dir_, "faults.txt"), content, error)) return false;
  faults_ = rules;
  // Counting starts over, even for rules that were there before.
  faultCounts_.assign(rules.size(), 0);
  return true;
}

namespace {
bool WritePowerState(const std::string& dir, PowerAction action, std::string& error) {
  return WriteFileAtomic(text::Join(dir, "power.txt"), std::string(PowerActionName(action)) + "\n", error);
}
}  // namespace

// The error pointer may be null for callers that need only the result.
bool Machine::RecordPower(PowerAction action, std::string* error) {
  std::string cause;
  if (WritePowerState(dir_, action, cause)) return true;
  if (error != nullptr) *error = cause;
  return false;
}

// A missing file or an unknown word reads as no action. Only the first line counts, with or
// without a line break at its end.
PowerAction Machine::Power() const {
  std::string content;
  if (!ReadFileText(text::Join(dir_, "power.txt"), content)) return PowerAction::None;
  std::string word = content.substr(0, content.find_first_of("\r\n"));
  for (PowerAction a : {PowerAction::Reboot, PowerAction::Shutdown, PowerAction::PowerOff})
    if (word == PowerActionName(a)) return a;
  return PowerAction::None;
}

bool Machine::ClearPower(std::string* error) { return RecordPower(PowerAction::None, error); }

// Called before a run: clears the power action left by an earlier one, then opens each log for
// appending. That creates missing logs and keeps the content of existing ones, and an unwritable
// log is reported here rather than lost during the run.
bool Machine::PrepareRun(std::string& error) {
  if (!WritePowerState(dir_, PowerAction::None, error)) {
    error = "the power state cannot be written: " + error;
    return false;
  }
  for (const std::string& log : {ScreenLogPath(), DebugLogPath(), EventLogPath()}) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
      error = "the log " + log + " cannot be written: " + std::strerror(errno);
      return false;
    }
    ::close(fd);
  }
  return true;
}

}  // namespace ntsim
