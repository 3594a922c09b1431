// The machine description: a line-based text, one element per line.
#include <algorithm>
#include <cstdio>

#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/disc.h"
#include "platform/ntsim/machine/recorder.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

using text::IEquals;
using text::ParseBytes;
using text::ParseU64;
using text::Upper;

// Turns the line-based machine text into a MachineDesc and back. ParseDescription feeds a Parser
// line by line; disks, volumes and registry values go straight into its desc, while partitions
// wait in a list until Place, run after the last line, settles starts, sizes and numbers and gives
// disk volumes their cluster counts. FormatDescription writes the settled result in the same
// syntax, with the start time and registry data going through paired encode and decode functions.
// DefaultDescription parses an embedded text the same way.
bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// A value in sectors: a plain number counts sectors, a number with a unit counts bytes.
bool ParseSectors(const std::string& s, uint64_t& out) {
  // With 512-byte sectors, 2048 means 2048 sectors, while 32MiB means 65536. A size in bytes that
  // is not a whole number of sectors is refused.
  uint64_t v;
  if (ParseU64(s, v)) {
    out = v;
    return true;
  }
  if (!ParseBytes(s, v) || v % kSectorSize != 0) return false;
  out = v / kSectorSize;
  return true;
}

}  // namespace

// Seconds since 1601-01-01 for a civil UTC date and time.
bool ParseStartTime(const std::string& date, const std::string& time, int64_t& out) {
  // The result counts units of 100 nanoseconds, ten million to the second. out is written only on
  // success, and an empty time means midnight.
  int y, mo, d, h = 0, mi = 0, s = 0;
  char tail;
  // The extra %c catches trailing text: 2024-01-15x would convert four items, not three.
  if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) != 3) return false;
  if (!time.empty() && std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &tail) != 3) return false;
  if (y < 1601 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 ||
      h < 0 || mi < 0 || s < 0)
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int monthDays = kDays[mo - 1] + (mo == 2 && leap ? 1 : 0);
  if (d > monthDays) return false;
  // Days from civil (proleptic Gregorian), counted from 1970-01-01.
  int yy = y - (mo <= 2 ? 1 : 0);
  // The year is taken to begin in March, so a leap day falls at its end. For 2024-01-15, yy is
  // 2023, era 5 and yoe 23; the day of the year is 320, the day of the era 8720, and 5 * 146097 +
  // 8720 - 719468 gives 19737 days since 1970.
  int era = yy / 400;
  int yoe = yy - era * 400;
  int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days1970 = static_cast<int64_t>(era) * 146097 + doe - 719468;
  const int64_t kDays1601To1970 = 134774;
  int64_t secs = (days1970 + kDays1601To1970) * 86400 + h * 3600 + mi * 60 + s;
  out = secs * 10000000;
  return true;
}

// The inverse of ParseStartTime; a fraction of a second is dropped.
std::string FormatStartTime(int64_t t) {
  int64_t secs = t / 10000000;
  int64_t days = secs / 86400 - 134774;  // days since 1970
  int64_t rem = secs % 86400;
  // Civil from days.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  // The corrections take out the leap days that dividing by 365 alone would count as part of a
  // further year.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are numbered from March as 0. Day 320 gives mp = 1602 / 153 = 10, then day 15 and month
  // 1; January and February belong to the next civil year, so y goes up by one.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(y), static_cast<int>(m),
                static_cast<int>(d), static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                static_cast<int>(rem % 60));
  return buf;
}

namespace {

// key=value options after the positional words of a line.
struct Options {
  std::vector<std::pair<std::string, std::string>> items;  // key upper-cased
  std::vector<std::string> flags;                          // bare words, upper-cased

  // Removes the first match only. A key given twice leaves its second copy behind, and Leftover
  // then makes the line parser refuse it.
  bool Take(const char* key, std::string& value) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if (it->first == key) {
        value = it->second;
        items.erase(it);
        return true;
      }
    }
    return false;
  }
  bool TakeFlag(const char* flag) {
    auto it = std::find(flags.begin(), flags.end(), flag);
    if (it == flags.end()) return false;
    flags.erase(it);
    return true;
  }
  // Called after the known settings have been taken; whatever is still here was not understood.
  std::string Leftover() const {
    if (!items.empty()) return items.front().first;
    if (!flags.empty()) return flags.front();
    return "";
  }
};

// The split is at the first equals sign, so a value may hold more of them. Keys are upper-cased
// for matching, while values keep their case.
Options SplitOptions(const std::vector<std::string>& words, size_t from) {
  Options o;
  for (size_t i = from; i < words.size(); ++i) {
    size_t eq = words[i].find('=');
    if (eq == std::string::npos) o.flags.push_back(Upper(words[i]));
    else o.items.emplace_back(Upper(words[i].substr(0, eq)), words[i].substr(eq + 1));
  }
  return o;
}

// Accepts exactly a letter and a colon, in either case. letter is left alone on failure.
bool ParseLetter(const std::string& w, char& letter) {
  if (w.size() != 2 || w[1] != ':') return false;
  char c = Upper(w.substr(0, 1))[0];
  if (c < 'A' || c > 'Z') return false;
  letter = c;
  return true;
}

// Holds the state of one parse. ParseLine must see the lines in order, since partitions need their
// disk above them, and Place must run once after the last line; desc is complete only when both
// have succeeded.
struct Parser {
  MachineDesc desc;
  std::string error;
  // The line named in error messages. Place sets it back to the line of the element it is
  // checking.
  int line = 0;
  // Partition lines keep "rest" sizes and automatic starts until the disk is known.
  struct Pending {
    int line;
    uint32_t disk;
    bool autoStart;
    bool rest;
    PartitionDesc p;
    bool extended;
  };
  std::vector<Pending> partitions;

  // Control bytes of the line are shown escaped: a NUL would cut the message short.
  bool Fail(const std::string& message) {
    // Returns false in every case, so callers can report and leave in one statement.
    error = "line " + std::to_string(line) + ": " + text::Printable(message);
    return false;
  }

  // Paths of the file and folder lines so far, upper-cased, for the clash checks.
  struct PlacedPath {
    std::string upper;
    bool isFile;
  };
  std::vector<PlacedPath> placed;

  static bool IsBelow(const std::string& path, const std::string& ancestor) {
    // The backslash test keeps C:\WINDOWS from counting as something below C:\WIN.
    return path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
           path[ancestor.size()] == '\\';
  }

  // A file cannot share its path with anything else, nor hold anything below it.
  bool CheckPathClash(const std::string& path, bool isFile) {
    const std::string upper = Upper(path);
    for (const auto& other : placed) {
      // Two folder lines may name the same path; as soon as one of the two is a file, it is a
      // clash.
      const bool same = other.upper == upper && (isFile || other.isFile);
      if (same || (isFile && IsBelow(other.upper, upper)) || (other.isFile && IsBelow(upper, other.upper)))
        return Fail("'" + path + "' clashes with a file or folder described above (a file cannot also be a folder)");
    }
    placed.push_back({upper, isFile});
    return true;
  }

  // Null when no disk line with that number has been read.
  DiskDesc* Disk(uint32_t n) {
    for (auto& d : desc.disks)
      if (d.number == n) return &d;
    return nullptr;
  }

  bool ParseDiskLine(const std::vector<std::string>& w) {
    uint64_t n;
    if (w.size() < 2 || !ParseU64(w[1], n)) return Fail("disk needs a number: disk N size=64MiB");
    if (n >= kMaxDisks) return Fail("disk number " + w[1] + " is out of range 0..9");
    // Disks are looked up by number, so a second one with the same number could not be reached.
    if (Disk(static_cast<uint32_t>(n))) return Fail("disk " + w[1] + " is described twice");
    DiskDesc d;
    d.number = static_cast<uint32_t>(n);
    Options o = SplitOptions(w, 2);
    std::string v;
    if (o.Take("SIZE", v)) {
      if (!ParseBytes(v, d.sizeBytes) || d.sizeBytes == 0 || d.sizeBytes % kSectorSize != 0)
        return Fail("disk size '" + v + "' is not a positive multiple of 512 bytes");
      // MBR entries hold sector numbers and counts in 32 bits.
      if (d.sizeBytes / kSectorSize > 0xFFFFFFFFull) return Fail("disk size is beyond what an MBR can address");
    }
    if (o.Take("IMAGE", v)) d.imagePath = v;
    if (o.Take("FILL", v)) {
      if (IEquals(v, "yes")) d.fill = true;
      else if (IEquals(v, "no")) d.fill = false;
      else return Fail("fill must be yes or no");
    }
    if (o.Take("SIGNATURE", v)) {
      uint64_t sig;
      if (!ParseU64(v, sig) || sig > 0xFFFFFFFFull) return Fail("bad disk signature '" + v + "'");
      d.signature = static_cast<uint32_t>(sig);
    }
    // Checked before the missing size, so a misspelt size setting is reported under its own name.
    if (!o.Leftover().empty()) return Fail("unknown disk setting '" + o.Leftover() + "'");
    if (d.sizeBytes == 0) return Fail("disk " + w[1] + " needs size= (for example size=64MiB)");
    desc.disks.push_back(d);
    return true;
  }

  bool ParsePartitionLine(const std::vector<std::string>& w) {
    uint64_t n;
    if (w.size() < 2 || !ParseU64(w[1], n) || n >= kMaxDisks)
      return Fail("partition needs a disk number: partition DISK size=32MiB type=0x07");
    if (!Disk(static_cast<uint32_t>(n))) return Fail("partition on disk " + w[1] + ", which is not described above");
    // Starts out with an automatic position and a fixed size; start= and size=rest change that.
    // The line number is kept because Place reports errors long after this line was read.
    Pending pe{line, static_cast<uint32_t>(n), true, false, {}, false};
    Options o = SplitOptions(w, 2);
    std::string v;
    if (o.Take("START", v)) {
      if (!ParseSectors(v, pe.p.startSector) || pe.p.startSector == 0)
        return Fail("partition start '" + v + "' is not a sector number above 0 (or a size in bytes that is a multiple of 512)");
      pe.autoStart = false;
    }
    if (!o.Take("SIZE", v)) return Fail("partition needs size= (sectors, a size such as 32MiB, or rest)");
    if (IEquals(v, "rest")) pe.rest = true;
    else if (!ParseSectors(v, pe.p.sectorCount) || pe.p.sectorCount == 0)
      return Fail("partition size '" + v + "' is not a positive number of sectors or a multiple of 512 bytes");
    if (!o.Take("TYPE", v)) return Fail("partition needs type= (for example 0x07)");
    uint64_t type;
    if (!ParseU64(v, type) || type == 0 || type > 0xFF) return Fail("partition type '" + v + "' is not a byte 0x01..0xFF");
    pe.p.type = static_cast<uint8_t>(type);
    // Counts the kind words, to refuse contradictions and to tell below whether a kind was given
    // at all.
    int kinds = 0;
    if (o.TakeFlag("PRIMARY")) ++kinds;
    if (o.TakeFlag("LOGICAL")) {
      pe.p.logical = true;
      ++kinds;
    }
    if (o.TakeFlag("EXTENDED")) {
      pe.extended = true;
      ++kinds;
    }
    if (kinds > 1) return Fail("a partition is primary, extended or logical, not several");
    // An extended type without a kind word is enough to mark the partition as extended. With
    // primary or logical beside it, the line contradicts itself.
    if (IsExtendedType(pe.p.type) && !pe.extended) {
      if (kinds == 1) return Fail("type " + v + " is an extended partition type; mark the line extended");
      pe.extended = true;
    }
    if (pe.extended && !IsExtendedType(pe.p.type)) return Fail("an extended partition has type 0x05, 0x0F or 0x85");
    if (pe.p.logical && IsExtendedType(pe.p.type)) return Fail("a logical partition cannot have an extended type");
    if (o.TakeFlag("ACTIVE")) {
      if (pe.p.logical || pe.extended) return Fail("only a primary partition can be active");
      pe.p.active = true;
    }
    if (!o.Leftover().empty()) return Fail("unknown partition setting '" + o.Leftover() + "'");
    // Overlaps and limits cannot be judged yet, because later lines may add to the disk. Place
    // does it.
    partitions.push_back(pe);
    return true;
  }

  bool ParseVolumeLine(const std::vector<std::string>& w) {
    VolumeDesc v;
    if (w.size() < 2 || !ParseLetter(w[1], v.letter)) return Fail("volume needs a drive letter: volume C: disk=0 partition=1");
    // A letter stands for one volume only, whatever its kind.
    for (const auto& other : desc.volumes)
      if (other.letter == v.letter) return Fail(std::string("volume ") + v.letter + ": is described twice");
    Options o = SplitOptions(w, 2);
    std::string s;
    uint64_t n;
    bool sized = false;
    uint64_t ramBytes = 0;
    // Only the first kind found is taken. A second kind word stays among the flags and is refused
    // as an unknown setting. The plain word disk is optional, and separate from the disk= key.
    if (o.TakeFlag("RAMDISK")) v.kind = VolumeKind::RamDisk;
    else if (o.TakeFlag("CDROM")) v.kind = VolumeKind::CdRom;
    else if (o.TakeFlag("SUBST")) v.kind = VolumeKind::Subst;
    else o.TakeFlag("DISK");
    if (v.kind == VolumeKind::Disk) {
      if (!o.Take("DISK", s) || !ParseU64(s, n) || n >= kMaxDisks) return Fail("a disk volume needs disk=N");
      v.disk = static_cast<uint32_t>(n);
      if (!o.Take("PARTITION", s) || !ParseU64(s, n) || n == 0 || n > 0xFFFF)
        return Fail("a disk volume needs partition=N (1-based)");
      v.partition = static_cast<uint32_t>(n);
    }
    if (v.kind == VolumeKind::Subst) {
      if (!o.Take("TARGET", v.target) || v.target.empty()) return Fail("a subst volume needs target=FOLDER");
      // The kind sets a default file system here; fs= is read later and so wins.
      v.fileSystem = "NTFS";
    }
    if (v.kind == VolumeKind::RamDisk) {
      if (!o.Take("SIZE", s) || !ParseBytes(s, ramBytes) || ramBytes == 0) return Fail("a ramdisk needs size=");
      sized = true;
      v.fileSystem = "FAT";
    }
    if (v.kind == VolumeKind::CdRom) v.fileSystem = "CDFS";
    if (o.Take("LABEL", s)) v.label = s;
    if (o.Take("FS", s)) v.fileSystem = s;
    if (o.Take("SERIAL", s)) {
      if (!ParseU64(s, n) || n > 0xFFFFFFFFull) return Fail("serial '" + s + "' is not a 32-bit number");
      v.serial = static_cast<uint32_t>(n);
    } else {
      // The default serial depends on the letter, so volumes differ: C is 0x43, 0x43 * 0x101 is
      // 0x4343, and the serial becomes 0x5A454343.
      v.serial = 0x5A450000u + static_cast<uint32_t>(v.letter) * 0x101u;
    }
    if (o.Take("SECTOR", s)) {
      // A power of two has a single bit set, so n & (n - 1) is 0: 512 & 511 passes, while 768 &
      // 767 leaves 512 and fails.
      if (!ParseU64(s, n) || n == 0 || n > 65536 || (n & (n - 1)) != 0) return Fail("sector= must be a power of two");
      v.bytesPerSector = static_cast<uint32_t>(n);
    }
    // A CD-ROM has 2048-byte sectors even when sector= says otherwise; cluster= is read afterwards
    // and can still replace the 1.
    if (v.kind == VolumeKind::CdRom) {
      v.bytesPerSector = 2048;
      v.sectorsPerCluster = 1;
    }
    if (o.Take("CLUSTER", s)) {
      if (!ParseU64(s, n) || n == 0 || n > 65536 || (n & (n - 1)) != 0)
        return Fail("cluster= (sectors per cluster) must be a power of two");
      v.sectorsPerCluster = static_cast<uint32_t>(n);
    }
    bool hasTotal = false, hasFree = false;
    if (o.Take("TOTAL", s)) {
      if (!ParseU64(s, v.totalClusters)) return Fail("total= is not a number of clusters");
      hasTotal = true;
    }
    if (o.Take("FREE", s)) {
      if (!ParseU64(s, v.freeClusters)) return Fail("free= is not a number of clusters");
      hasFree = true;
    }
    if (!o.Leftover().empty()) return Fail("unknown volume setting '" + o.Leftover() + "'");
    // An explicit total= wins over the size. Otherwise a part of a cluster at the end is dropped.
    if (sized && !hasTotal) v.totalClusters = ramBytes / (uint64_t(v.bytesPerSector) * v.sectorsPerCluster);
    if (hasTotal && hasFree && v.freeClusters > v.totalClusters) return Fail("free clusters exceed total clusters");
    // Disk volumes learn their size from the partition once every partition is placed.
    volumeLines.push_back({line, hasTotal, hasFree});
    // Without free=, one sixteenth counts as used: 1000 clusters give 1000 - 62 = 938 free. Place
    // applies the same share to disk volumes.
    if (sized && !hasFree) v.freeClusters = v.totalClusters - v.totalClusters / 16;
    desc.volumes.push_back(v);
    return true;
  }
  // What Place needs to know about a volume line beyond its VolumeDesc. Entry i belongs to
  // desc.volumes[i], so the two lists must grow together.
  struct VolumeLine {
    int line;
    bool hasTotal;
    bool hasFree;
  };
  std::vector<VolumeLine> volumeLines;

  bool ParseValueLine(const std::vector<std::string>& w) {
    // The data may be missing, which leaves the type to decide: REG_SZ takes it as empty text,
    // REG_DWORD refuses it.
    if (w.size() < 4) return Fail("value needs KEY NAME TYPE DATA...");
    RegValue r;
    r.key = NormaliseKeyPath(w[1]);
    r.name = w[2];
    std::vector<std::string> data(w.begin() + 4, w.end());
    std::string err;
    if (!EncodeRegData(w[3], data, r.type, r.data, err)) return Fail(err);
    // Tests the normalised key, not the word as typed, so that short forms of the root are
    // accepted too.
    if (!IsMachineKey(r.key)) return Fail("key '" + w[1] + "' is not under \\REGISTRY\\ (or HKLM\\)");
    desc.registry.push_back(r);
    return true;
  }

  static bool IsMachineKey(const std::string& key) {
    std::string u = Upper(key);
    // The prefix is 10 characters long, so the root alone is refused and something must follow it.
    return u.rfind("\\REGISTRY\\", 0) == 0 && u.size() > 10;
  }

  bool ParseFaultLine(const std::string& raw) {
    // Everything after the keyword is one fault rule.
    size_t at = raw.find_first_not_of(" \t");
    // The rule is cut from the raw line, not from the split words, so its quotes and blanks reach
    // ParseFaultRule unchanged. The 5 skips the letters of the keyword.
    std::string rest = raw.substr(at + 5);
    FaultRule rule;
    std::string err;
    if (!ParseFaultRule(rest, rule, err)) return Fail(err);
    desc.faults.push_back(rule);
    return true;
  }

  bool ParsePathLine(const std::vector<std::string>& w, bool isFile) {
    if (w.size() < 2 || w[1].size() < 3 || w[1][1] != ':' || w[1][2] != '\\')
      return Fail(std::string(isFile ? "file" : "folder") + " needs a path such as C:\\WINDOWS");
    // HostPathOf puts this path below the volume's host folder, where a part made of two dots
    // would climb out of it. The test is on the text, so a name such as a..b is refused as well.
    if (w[1].find("..") != std::string::npos || w[1].find('/') != std::string::npos)
      return Fail("path '" + w[1] + "' may not hold '..' or '/'");
    char letter;
    if (!ParseLetter(w[1].substr(0, 2), letter)) return Fail("bad drive letter in '" + w[1] + "'");
    // Skips the letter, colon and backslash, leaving the part that must name something.
    const std::string below = w[1].substr(3);
    if (below.empty() || below.back() == '\\' || below.find("\\\\") != std::string::npos)
      return Fail("path '" + w[1] + "' must name a " + (isFile ? "file" : "folder") +
                  " below the root, without an empty part or a trailing backslash");
    // Only the drive letter is upper-cased, to match the volume letters; the rest keeps its
    // spelling. Whether the volume exists is not checked here, since its line may come later.
    std::string path = std::string(1, letter) + w[1].substr(1);
    if (!CheckPathClash(path, isFile)) return false;
    if (isFile) {
      if (w.size() > 3) return Fail("file takes PATH and one (quoted) TEXT");
      desc.files.emplace_back(path, w.size() == 3 ? w[2] : "");
    } else {
      if (w.size() != 2) return Fail("folder takes one PATH");
      desc.folders.push_back(path);
    }
    return true;
  }

  bool ParseLine(const std::string& raw) {
    if (raw.find('\0') != std::string::npos) return Fail("a NUL byte (shown as \\0) cannot stand in a description: " + raw);
    std::vector<std::string> w;
    std::string err;
    if (!text::SplitWords(raw, w, err)) return Fail(err);
    // Empty lines and lines whose first word begins with # are skipped, yet still count in the
    // line numbers.
    if (w.empty() || w[0][0] == '#') return true;
    std::string kw = Upper(w[0]);
    if (kw == "DISK") return ParseDiskLine(w);
    if (kw == "PARTITION") return ParsePartitionLine(w);
    if (kw == "VOLUME") return ParseVolumeLine(w);
    if (kw == "VALUE") return ParseValueLine(w);
    if (kw == "KEY") {
      if (w.size() != 2) return Fail("key takes one KEY path");
      std::string k = NormaliseKeyPath(w[1]);
      if (!IsMachineKey(k)) return Fail("key '" + w[1] + "' is not under \\REGISTRY\\ (or HKLM\\)");
      desc.registryKeys.push_back(k);
      return true;
    }
    if (kw == "START") {
      int64_t t;
      if (w.size() < 2 || w.size() > 3 || !ParseStartTime(w[1], w.size() == 3 ? w[2] : "", t))
        return Fail("start needs a UTC date and time: start 2024-01-15 09:30:00");
      // A later start line replaces an earlier one.
      desc.startTime = t;
      return true;
    }
    if (kw == "FAULT") return ParseFaultLine(raw);
    if (kw == "FOLDER") return ParsePathLine(w, false);
    if (kw == "FILE") return ParsePathLine(w, true);
    // These parsers fill err but know nothing of the line, so Fail adds its number and passes on
    // the false.
    if (kw == "RECORDER") return ParseRecorderLine(w, desc, err) || Fail(err);
    if (kw == "DISC") return ParseDiscLine(w, desc, err) || Fail(err);
    return Fail("unknown element '" + w[0] + "' (expected disk, partition, volume, recorder, disc, key, value, start, fault, folder or file)");
  }

  // Places automatic starts and "rest" sizes and checks every partition against its disk.
  bool Place() {
    // Each disk is settled alone, taking its partitions in the order of their lines. That order
    // decides the automatic starts and, later, the partition numbers.
    for (auto& d : desc.disks) {
      const uint64_t diskSectors = d.sizeBytes / kSectorSize;
      // The first automatic start leaves 2048 sectors free at the front of the disk, with the MBR
      // in the first of them.
      uint64_t nextPrimary = 2048;
      int primaries = 0;
      const Pending* ext = nullptr;
      uint64_t ebr = 0, nextLogicalEbr = 0;
      bool anyLogical = false, anyActive = false;
      std::vector<std::pair<uint64_t, uint64_t>> used;  // [start, end) in sectors, EBRs included
      std::pair<uint64_t, uint64_t> container{0, 0};    // the extended partition: only logicals inside
      auto overlaps = [&](uint64_t start, uint64_t end, bool inside) {
        // Ranges include their start but not their end, so a partition may begin exactly where
        // another ends.
        for (const auto& u : used)
          if (start < u.second && u.first < end) return true;
        // A logical partition is meant to lie inside the container, so only the others are tested
        // against it.
        return !inside && start < container.second && container.first < end;
      };
      for (auto& pe : partitions) {
        if (pe.disk != d.number) continue;
        line = pe.line;
        PartitionDesc& p = pe.p;
        uint64_t limit = diskSectors;
        if (p.logical) {
          if (!ext) return Fail("logical partition without an extended partition before it on disk " + std::to_string(d.number));
          // The first record lies at the start of the extended partition, each later one right
          // after the logical partition before it. EbrPositions in create.cpp computes the same
          // places when the image is written.
          ebr = anyLogical ? nextLogicalEbr : ext->p.startSector;
          limit = ext->p.startSector + ext->p.sectorCount;
          // An automatic logical start keeps 2048 sectors from its record, as the first primary
          // does from the MBR.
          if (pe.autoStart) p.startSector = ebr + 2048;
          if (p.startSector <= ebr)
            return Fail("logical partition must start after its extended boot record at sector " + std::to_string(ebr));
          if (p.startSector >= limit) return Fail("logical partition starts outside its extended partition");
          // The record takes a sector of its own, which no partition may cover.
          if (overlaps(ebr, ebr + 1, true))
            return Fail("extended boot record at sector " + std::to_string(ebr) + " overlaps another partition");
          used.emplace_back(ebr, ebr + 1);
        } else {
          // The numbering below follows line order and relies on the logical partitions coming
          // last.
          if (anyLogical) return Fail("primary and extended partitions come before the logical ones");
          if (++primaries > 4) return Fail("an MBR holds at most four primary and extended partitions");
          if (pe.extended && ext) return Fail("a disk has at most one extended partition");
          // Automatic starts go on from the end of the partition on the line before, not into the
          // first gap that would fit.
          if (pe.autoStart) p.startSector = nextPrimary;
        }
        if (pe.rest) {
          if (p.startSector >= limit) return Fail("no room left for size=rest");
          // Takes everything up to the end of the disk or, for a logical partition, of the
          // container. On a disk of 131072 sectors with a first partition from 2048 to 67584, an
          // automatic start with size=rest gives 67584 and 63488 sectors.
          p.sectorCount = limit - p.startSector;
        }
        uint64_t end = p.startSector + p.sectorCount;
        if (end > limit) {
          if (p.logical) return Fail("logical partition ends beyond its extended partition");
          return Fail("partition ends at sector " + std::to_string(end) + ", beyond the disk's " +
                      std::to_string(diskSectors) + " sectors");
        }
        if (end > 0xFFFFFFFFull) return Fail("partition lies beyond what an MBR can address");
        // The extended partition stays out of the used list, as its logical partitions would all
        // clash with it. It becomes the container instead.
        if (!pe.extended) {
          if (overlaps(p.startSector, end, p.logical)) return Fail("partition overlaps another partition or table");
          used.emplace_back(p.startSector, end);
        }
        if (p.active) {
          if (anyActive) return Fail("only one partition per disk can be active");
          anyActive = true;
        }
        if (pe.extended) {
          // Tested before container is set, or it would clash with itself.
          if (overlaps(p.startSector, end, false)) return Fail("extended partition overlaps another partition");
          container = {p.startSector, end};
          ext = &pe;
          nextPrimary = end;
        } else if (p.logical) {
          anyLogical = true;
          nextLogicalEbr = end;
        } else {
          nextPrimary = end;
        }
      }
    }
    // Number the partitions as the platform does: primaries in table order, then the logical ones.
    for (auto& d : desc.disks) {
      // The finished partitions are copied into the disk only now, when all starts and sizes are
      // known.
      d.partitions.clear();
      uint32_t number = 0;
      for (auto& pe : partitions) {
        if (pe.disk != d.number) continue;
        // An extended partition takes no number: a primary, an extended and a logical partition
        // give 1, none and 2.
        if (!pe.extended) pe.p.number = ++number;
        d.partitions.push_back(pe.p);
      }
    }
    for (size_t i = 0; i < desc.volumes.size(); ++i) {
      VolumeDesc& v = desc.volumes[i];
      line = volumeLines[i].line;
      // The other kinds got their cluster counts from their own line, if any.
      if (v.kind != VolumeKind::Disk) continue;
      const DiskDesc* d = Disk(v.disk);
      if (!d) return Fail("volume " + std::string(1, v.letter) + ": names disk " + std::to_string(v.disk) + ", which is not described");
      const PartitionDesc* part = nullptr;
      for (const auto& p : d->partitions)
        if (p.number == v.partition) part = &p;
      if (!part)
        return Fail("volume " + std::string(1, v.letter) + ": disk " + std::to_string(v.disk) + " has no partition " +
                    std::to_string(v.partition));
      // Comparing with the earlier volumes is enough to find a pair, and the error then names the
      // later line.
      for (size_t j = 0; j < i; ++j)
        if (desc.volumes[j].kind == VolumeKind::Disk && desc.volumes[j].disk == v.disk &&
            desc.volumes[j].partition == v.partition)
          return Fail("partition " + std::to_string(v.partition) + " of disk " + std::to_string(v.disk) +
                      " already has a volume");
      // The partition's bytes are divided by the cluster size, rounding down. 65536 sectors with
      // clusters of 8 sectors of 512 bytes give 8192 clusters, of which 7680 are free by default.
      if (part && !volumeLines[i].hasTotal)
        v.totalClusters = part->sectorCount * kSectorSize / (uint64_t(v.bytesPerSector) * v.sectorsPerCluster);
      if (!volumeLines[i].hasFree) v.freeClusters = v.totalClusters - v.totalClusters / 16;
      // Repeats the check from the volume line, since a total taken from the partition was not
      // known there.
      if (v.freeClusters > v.totalClusters) return Fail("free clusters exceed total clusters");
    }
    return true;
  }
};

}  // namespace

// Turns the type word and data words of a value line into a type number and raw bytes.
// DecodeRegData goes the other way, so the word forms of the two must stay in step. On failure
// error is set and out may hold partial data.
bool EncodeRegData(const std::string& typeWord, const std::vector<std::string>& data, uint32_t& type,
                   std::vector<uint8_t>& out, std::string& error) {
  std::string t = Upper(typeWord);
  out.clear();
  if (t == "REG_SZ" || t == "REG_EXPAND_SZ") {
    if (data.size() > 1) {
      error = t + " takes one DATA (quote it when it holds blanks)";
      return false;
    }
    type = t == "REG_SZ" ? kRegSz : kRegExpandSz;
    out = EncodeRegSz(data.empty() ? "" : data[0]);
    return true;
  }
  if (t == "REG_MULTI_SZ") {
    type = kRegMultiSz;
    out = EncodeRegMultiSz(data);
    return true;
  }
  if (t == "REG_DWORD") {
    uint64_t v;
    if (data.size() != 1 || !ParseU64(data[0], v) || v > 0xFFFFFFFFull) {
      error = "REG_DWORD takes one number (decimal or 0x hex)";
      return false;
    }
    type = kRegDword;
    // Registry numbers are stored lowest byte first: 0x1C2D3E4F becomes 4F 3E 2D 1C.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  uint64_t custom = 0;
  // Takes the number between the brackets: HEX(11) has 7 characters, so 2 are cut out from
  // position 4. This form carries types that have no word of their own.
  bool isCustom = t.rfind("HEX(", 0) == 0 && t.back() == ')' && ParseU64(t.substr(4, t.size() - 5), custom) &&
                  custom <= 0xFFFFFFFFull;
  if (t == "REG_BINARY" || isCustom) {
    type = isCustom ? static_cast<uint32_t>(custom) : kRegBinary;
    std::string joined;
    // Bytes may be spread over several words, so they are joined with blanks before decoding.
    for (const auto& d : data) joined += d + " ";
    if (!text::FromHexBytes(joined, out)) {
      error = "binary data must be hex bytes (for example 01ff or 01,ff)";
      return false;
    }
    return true;
  }
  error = "unknown value type '" + typeWord + "' (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_BINARY, hex(N))";
  return false;
}

// Picks the most readable form that EncodeRegData can turn back into the same bytes, and falls
// back to hex. The type word goes to typeWord, the data words are returned.
std::vector<std::string> DecodeRegData(uint32_t type, const std::vector<uint8_t>& data, std::string& typeWord) {
  std::vector<std::string> words;
  auto decodable = [&](bool multi) {
    // Text must be whole 16-bit units and end in a zero unit; without that, encoding it again
    // would give different bytes.
    if (data.size() % 2 != 0 || data.size() < 2 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
      return false;
    std::u16string s;
    for (size_t i = 0; i + 1 < data.size(); i += 2) s += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    s.pop_back();  // the terminator
    if (multi) {
      if (s.empty()) return true;  // one terminator: no entries
      // A list needs two zeros at its end, one closing the last entry and one closing the list.
      if (s.back() != 0) return false;
      s.pop_back();
      size_t start = 0;
      // Runs one step past the end so that the last entry is taken too: a, 0, b gives the words a
      // and b.
      for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == 0) {
          if (i == start) return false;  // an empty entry in the middle cannot be written back
          words.push_back(Utf16ToUtf8(s.data() + start, i - start));
          start = i + 1;
        }
      }
    } else {
      // A zero inside a single string would cut it short, so such data stays hex.
      for (char16_t c : s)
        if (c == 0) return false;
      words.push_back(Utf16ToUtf8(s.data(), s.size()));
    }
    // Text that does not survive the trip back stays hex.
    return multi ? EncodeRegMultiSz(words) == data : EncodeRegSz(words[0]) == data;
  };
  if ((type == kRegSz || type == kRegExpandSz) && decodable(false)) {
    typeWord = type == kRegSz ? "REG_SZ" : "REG_EXPAND_SZ";
    return words;
  }
  // A failed attempt may have left words behind, which must not get into the next form.
  words.clear();
  if (type == kRegMultiSz && decodable(true)) {
    typeWord = "REG_MULTI_SZ";
    return words;
  }
  words.clear();
  // A REG_DWORD of another length falls through to hex, so that its bytes are kept.
  if (type == kRegDword && data.size() == 4) {
    typeWord = "REG_DWORD";
    uint32_t v = data[0] | (data[1] << 8) | (data[2] << 16) | (uint32_t(data[3]) << 24);
    words.push_back(text::Hex(v, 8));
    return words;
  }
  // A known type whose data did not fit its own form also gets hex(N), which keeps the type
  // number.
  typeWord = type == kRegBinary ? "REG_BINARY" : "hex(" + std::to_string(type) + ")";
  if (!data.empty()) words.push_back(text::ToHexBytes(data));
  return words;
}

// out is assigned only when the lines and Place have all succeeded; on failure it keeps its old
// value and error names the line.
bool ParseDescription(const std::string& textIn, MachineDesc& out, std::string& error) {
  Parser p;
  size_t pos = 0;
  // The <= lets a last line without a line end be read. A text that ends in a line end yields one
  // more, empty line, which ParseLine skips.
  while (pos <= textIn.size()) {
    size_t nl = textIn.find('\n', pos);
    if (nl == std::string::npos) nl = textIn.size();
    ++p.line;
    if (!p.ParseLine(textIn.substr(pos, nl - pos))) {
      error = p.error;
      return false;
    }
    pos = nl + 1;
  }
  if (!p.Place()) {
    error = p.error;
    return false;
  }
  out = std::move(p.desc);
  return true;
}

static const char* KindWord(VolumeKind k) {
  switch (k) {
    case VolumeKind::Disk: return "disk";
    case VolumeKind::CdRom: return "cdrom";
    case VolumeKind::RamDisk: return "ramdisk";
    case VolumeKind::Subst: return "subst";
  }
  return "disk";
}

// Writes a description that ParseDescription can read back. Each disk comes before its partitions,
// because the parser refuses a partition on a disk it has not met.
std::string FormatDescription(const MachineDesc& desc) {
  using text::QuoteWord;
  std::string r = "# ntsim machine description\n";
  if (desc.startTime) r += "start " + FormatStartTime(*desc.startTime) + "\n";
  for (const auto& d : desc.disks) {
    r += "disk " + std::to_string(d.number);
    if (d.sizeBytes) r += " size=" + text::FormatBytes(d.sizeBytes);
    if (!d.imagePath.empty()) r += " image=" + QuoteWord(d.imagePath);
    if (!d.fill) r += " fill=no";
    if (d.signature) r += " signature=" + text::Hex(d.signature, 8);
    r += "\n";
    for (const auto& p : d.partitions) {
      // Starts and sizes are written as plain sector counts, so automatic starts and rest sizes
      // are fixed from here on.
      r += "partition " + std::to_string(d.number) + " start=" + std::to_string(p.startSector) +
           " size=" + std::to_string(p.sectorCount) + " type=" + text::Hex(p.type, 2);
      // The kind follows from the logical flag and the type byte, since PartitionDesc has no
      // extended mark to read.
      r += p.logical ? " logical" : (IsExtendedType(p.type) ? " extended" : " primary");
      if (p.active) r += " active";
      r += "\n";
    }
  }
  for (const auto& v : desc.volumes) {
    r += "volume " + std::string(1, v.letter) + ":";
    if (v.kind != VolumeKind::Disk) r += std::string(" ") + KindWord(v.kind);
    if (v.kind == VolumeKind::Disk) r += " disk=" + std::to_string(v.disk) + " partition=" + std::to_string(v.partition);
    if (v.kind == VolumeKind::Subst) r += " target=" + QuoteWord(v.target);
    // The parser needs a size for a RAM disk, so it is worked out from the clusters; the total
    // written below takes precedence when it is read back.
    if (v.kind == VolumeKind::RamDisk) r += " size=" + std::to_string(v.totalClusters * v.bytesPerSector * v.sectorsPerCluster);
    // Total and free are spelt out, so reading the text again does not derive them anew.
    r += " label=" + QuoteWord(v.label) + " fs=" + QuoteWord(v.fileSystem) + " serial=" + text::Hex(v.serial, 8) +
         " sector=" + std::to_string(v.bytesPerSector) + " cluster=" + std::to_string(v.sectorsPerCluster) +
         " total=" + std::to_string(v.totalClusters) + " free=" + std::to_string(v.freeClusters) + "\n";
  }
  r += FormatRecorderLines(desc);
  r += FormatDiscLines(desc);
  for (const auto& k : desc.registryKeys) r += "key " + QuoteWord(k) + "\n";
  for (const auto& v : desc.registry) {
    std::string typeWord;
    std::vector<std::string> words = DecodeRegData(v.type, v.data, typeWord);
    r += "value " + QuoteWord(v.key) + " " + QuoteWord(v.name) + " " + typeWord;
    // Data words are quoted one by one, so that the entries of a list keep their borders.
    for (const auto& w : words) r += " " + QuoteWord(w);
    r += "\n";
  }
  for (const auto& f : desc.folders) r += "folder " + QuoteWord(f) + "\n";
  for (const auto& f : desc.files) r += "file " + QuoteWord(f.first) + " " + QuoteWord(f.second) + "\n";
  for (const auto& f : desc.faults) r += "fault " + FormatFaultRule(f) + "\n";
  return r;
}

const std::string& DefaultDescriptionText() {
  // Follows the parser's order rules: disks come before their partitions, and the second partition
  // of disk 0 starts at the end of the first and takes what is left.
  static const std::string kText =
      "# The embedded default machine.\n"
      "start 2024-01-15 09:30:00\n"
      "disk 0 size=64MiB\n"
      "partition 0 start=2048 size=32MiB type=0x07 primary active\n"
      "partition 0 size=rest type=0x0C primary\n"
      "disk 1 size=64MiB\n"
      "partition 1 start=2048 size=rest type=0x07 primary\n"
      "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS serial=0x1C2D3E4F cluster=8\n"
      "volume D: disk=0 partition=2 label=DATA fs=FAT32 serial=0x2D3E4F50 cluster=8\n"
      "volume E: disk=1 partition=1 label=BACKUP fs=NTFS serial=0x3E4F5061 cluster=8\n"
      "volume F: cdrom\n"
      "recorder F: vendor=ZELSIM product=\"DVD-RW SIM\" revision=1.00 class=5\n"
      "disc F: kind=DVD-R\n"
      "disc F: kind=DVD-R\n"
      "value \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\" BootExecute REG_MULTI_SZ "
      "\"autocheck autochk *\"\n"
      "folder C:\\WINDOWS\n"
      "folder C:\\WINDOWS\\system32\n"
      "file C:\\WINDOWS\\win.ini \"; for 16-bit app support\"\n"
      "file C:\\WINDOWS\\system.ini \"[drivers]\"\n"
      "file C:\\WINDOWS\\system32\\eula.txt \"ZELMORAN simulated machine\"\n"
      "folder D:\\Documents\n"
      "file D:\\Documents\\readme.txt \"Files of the DATA volume.\"\n"
      // The install folder, with a small stand-in rescue system for the rescue disc.
      "value \"HKLM\\SYSTEM\\CurrentControlSet\\Control\" ZelmoranDir REG_SZ \"C:\\ZELMORAN\"\n"
      "file C:\\ZELMORAN\\bootcd.txt \"RESCUE\\rescue.txt\"\n"
      "file C:\\ZELMORAN\\BootCD\\RESCUE\\rescue.txt \"ZELMORAN rescue system\"\n";
  return kText;
}

// The embedded text must stay valid, because the result of parsing it is not checked: an error in
// it would give a default-constructed description, as out is then not assigned.
MachineDesc DefaultDescription() {
  MachineDesc d;
  std::string error;
  ParseDescription(DefaultDescriptionText(), d, error);
  return d;
}

}  // namespace ntsim
