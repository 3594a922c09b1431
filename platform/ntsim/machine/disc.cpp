// Disc lines of the description and the recorders' trays at run time.
#include "platform/ntsim/machine/disc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/ntsim/machine/recorder.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

// FindMediaKind and MediaKindOfCode hand out pointers into this table, so it must stay unchanged
// while the program runs. Capacities are in 2048-byte sectors: 2298496 of them make 4707319808
// bytes.
const std::vector<MediaKind> kKinds = {
    {"CD-ROM", 1, 0x0008, 0, 333000},
    {"CD-R", 2, 0x0009, kMediaWriteOnce, 359847},
    {"CD-RW", 3, 0x000A, kMediaRewritable, 359847},
    {"DVD-ROM", 4, 0x0010, 0, 2298496},
    {"DVD-R", 5, 0x0011, kMediaWriteOnce, 2298496},
    {"DVD-RW", 6, 0x0014, kMediaRewritable, 2298496},
    {"DVD+R", 7, 0x001B, kMediaWriteOnce, 2295104},
    {"DVD+RW", 8, 0x001A, kMediaRewritable | kMediaOverwritable, 2295104},
    {"DVD-RAM", 9, 0x0012, kMediaRewritable | kMediaOverwritable, 2236704},
    {"DVD+R DL", 10, 0x002B, kMediaWriteOnce, 4173824},
    {"DVD-R DL", 11, 0x0015, kMediaWriteOnce, 4171712},
};

// Serves both the description's state= setting and the tray file, in any letter case, so the
// lowercase words of DiscStateName read back. On an unknown word out keeps its value.
bool ParseState(const std::string& word, DiscState& out) {
  std::string w = text::Upper(word);
  if (w == "BLANK") out = DiscState::Blank;
  else if (w == "WRITTEN") out = DiscState::Written;
  else if (w == "CLOSED") out = DiscState::Closed;
  else return false;
  return true;
}

std::string TrayPath(const Machine& machine, char letter) {
  return text::Join(text::Join(machine.Dir(), "discs"), std::string(1, letter) + ".txt");
}

// A fresh tray from the description; written discs get their zero sectors now.
bool TrayFromDescription(Machine& machine, char letter, Tray& tray, std::string& error) {
  tray = Tray{};
  tray.letter = letter;
  for (const auto& d : machine.Desc().discs) {
    if (d.letter != letter) continue;
    Disc disc;
    // Counted before the push, and only over this recorder's discs, so the first gets 1 and 0
    // stays free to mean an empty tray.
    disc.number = static_cast<uint32_t>(tray.discs.size() + 1);
    disc.kind = d.kind;
    disc.sectors = d.sectors;
    disc.state = d.state;
    // The description has no setting for this, so it follows from the state: written and closed
    // discs start formatted, blank ones do not.
    disc.formatted = d.state != DiscState::Blank;
    tray.discs.push_back(disc);
    // With three discs described, disc 1 lands in the tray and the supply becomes 2, 3.
    if (tray.inTray == 0) tray.inTray = disc.number;
    else tray.supply.push_back(disc.number);
    std::string image = DiscImagePath(machine, letter, disc.number);
    // Empties an image left from earlier, since its size would otherwise count as recorded
    // sectors. A file that does not exist is fine: RecordedSectors reports 0 for it too.
    if (truncate(image.c_str(), 0) != 0 && errno != ENOENT) {
      error = "cannot reset " + image + ": " + std::strerror(errno);
      return false;
    }
    if (d.recorded != 0) {
      FILE* f = std::fopen(image.c_str(), "wb");
      // Growing the empty file fills it with zero bytes, so recorded=32 gives 65536 bytes, which
      // RecordedSectors turns back into 32. The cast precedes the multiplication so that a 64-bit
      // off_t holds the product of large counts.
      bool ok = f != nullptr && ftruncate(fileno(f), static_cast<off_t>(d.recorded) * kDiscSectorSize) == 0;
      // Kept before fclose, which may change errno and spoil the message below.
      const int cause = errno;
      if (f) std::fclose(f);
      if (!ok) {
        error = "cannot make " + image + ": " + std::strerror(cause);
        return false;
      }
    }
  }
  // Saved last, after the images are in place: an earlier failure returns without writing a tray
  // file.
  return SaveTray(machine, tray, error);
}

}  // namespace

const std::vector<MediaKind>& MediaKinds() { return kKinds; }

const MediaKind* FindMediaKind(const std::string& name) {
  for (const auto& k : kKinds)
    if (text::IEquals(k.name, name)) return &k;
  return nullptr;
}

const MediaKind* MediaKindOfCode(uint8_t code) {
  for (const auto& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

const char* DiscStateName(DiscState state) {
  switch (state) {
    case DiscState::Blank: return "blank";
    case DiscState::Written: return "written";
    case DiscState::Closed: return "closed";
  }
  return "blank";
}

// Settings collect in a local DiscDesc that joins desc only at the very end, so a rejected line
// leaves desc as it was.
bool ParseDiscLine(const std::vector<std::string>& w, MachineDesc& desc, std::string& error) {
  DiscDesc d;
  // The size tests come first because they guard the indexing after them. The cast is needed
  // because isalpha is undefined for negative char values.
  if (w.size() < 2 || w[1].size() != 2 || w[1][1] != ':' || !std::isalpha(static_cast<unsigned char>(w[1][0]))) {
    error = "disc needs a recorder's drive letter: disc F: kind=DVD-R";
    return false;
  }
  d.letter = text::Upper(w[1].substr(0, 1))[0];
  if (!FindRecorder(desc, d.letter)) {
    error = std::string("disc ") + d.letter + ": needs a line 'recorder " + d.letter + ":' above it";
    return false;
  }
  bool sized = false, recordedGiven = false;
  // Settings may come in any order and a repeated one overrides the earlier, so checks that
  // combine several of them wait until after the loop.
  for (size_t i = 2; i < w.size(); ++i) {
    size_t eq = w[i].find('=');
    if (eq == std::string::npos) {
      error = "unknown disc setting '" + w[i] + "'";
      return false;
    }
    std::string key = text::Upper(w[i].substr(0, eq));
    std::string value = w[i].substr(eq + 1);
    uint64_t n = 0;
    if (key == "KIND") {
      const MediaKind* kind = FindMediaKind(value);
      if (!kind) {
        error = "unknown disc kind '" + value + "' (CD-R, CD-RW, DVD-R, DVD-RW, DVD+R, DVD+RW, DVD+R DL, ...)";
        return false;
      }
      // Takes the table's spelling, so kind=dvd-r is stored as DVD-R.
      d.kind = kind->name;
    } else if (key == "SECTORS") {
      if (!text::ParseU64(value, n) || n == 0 || n > 0xFFFFFFFFull) {
        error = "disc sectors '" + value + "' must be 1 to 0xFFFFFFFF";
        return false;
      }
      d.sectors = static_cast<uint32_t>(n);
      sized = true;
    } else if (key == "STATE") {
      if (!ParseState(value, d.state)) {
        error = "disc state '" + value + "' must be blank, written or closed";
        return false;
      }
    } else if (key == "RECORDED") {
      if (!text::ParseU64(value, n) || n > 0xFFFFFFFFull) {
        error = "disc recorded '" + value + "' is not a sector count";
        return false;
      }
      d.recorded = static_cast<uint32_t>(n);
      recordedGiven = true;
    } else {
      error = "unknown disc setting '" + w[i].substr(0, eq) + "'";
      return false;
    }
  }
  // Waits for the final kind: kind=CD-R without sectors= gets 359847.
  if (!sized) d.sectors = FindMediaKind(d.kind)->defaultSectors;
  // An explicit recorded=0 on a written disc is kept; only an absent setting becomes 32. That
  // default must still fit, so sectors=16 state=written alone is refused below.
  if (!recordedGiven && d.state != DiscState::Blank) d.recorded = 32;
  // Blank wins over a given recorded= value, and before the capacity check, so such a value cannot
  // fail the line.
  if (d.state == DiscState::Blank) d.recorded = 0;
  if (d.recorded > d.sectors) {
    error = "disc recorded sectors exceed its capacity";
    return false;
  }
  desc.discs.push_back(d);
  return true;
}

// Writes out sizes and counts that were defaulted, so reading the lines back does not depend on
// the defaults. The kind is quoted because names such as DVD+R DL contain a space.
std::string FormatDiscLines(const MachineDesc& desc) {
  std::string out;
  for (const auto& d : desc.discs)
    out += std::string("disc ") + d.letter + ": kind=" + text::QuoteWord(d.kind) + " sectors=" +
           std::to_string(d.sectors) + " state=" + DiscStateName(d.state) + " recorded=" +
           std::to_string(d.recorded) + "\n";
  return out;
}

// The pointer aims into discs, so adding or removing discs can invalidate it.
Disc* Tray::Find(uint32_t number) {
  for (auto& d : discs)
    if (d.number == number) return &d;
  return nullptr;
}

Disc* Tray::Current() { return inTray == 0 ? nullptr : Find(inTray); }

std::string DiscImagePath(const Machine& machine, char letter, uint32_t number) {
  return text::Join(text::Join(machine.Dir(), "discs"), std::string(1, letter) + "-" + std::to_string(number) + ".iso");
}

// A missing image counts as nothing recorded, and a partial last sector is dropped: 5000 bytes
// give 2.
uint32_t RecordedSectors(const Machine& machine, char letter, uint32_t number) {
  struct stat st {};
  if (stat(DiscImagePath(machine, letter, number).c_str(), &st) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) / kDiscSectorSize);
}

// discs/X.txt:  "tray N open|closed", "supply N N ...", then "disc N KIND SECTORS STATE FORMATTED".
bool LoadTray(Machine& machine, char letter, Tray& tray, std::string& error) {
  std::string folder = text::Join(machine.Dir(), "discs");
  // The folder must exist before TrayFromDescription creates images and the tray file in it.
  if (!text::MakeDirs(folder, error)) return false;
  std::string content;
  if (!ReadFileText(TrayPath(machine, letter), content)) return TrayFromDescription(machine, letter, tray, error);
  tray = Tray{};
  tray.letter = letter;
  std::istringstream lines(content);
  std::string line;
  // Blank lines are counted too, so the number in an error matches the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string bad = TrayPath(machine, letter) + ": line " + std::to_string(number) + ": bad line '" +
                            text::Printable(line) + "'";
    std::vector<std::string> w;
    if (!text::SplitWords(line, w, error)) {
      error = bad + " (" + error + ")";
      return false;
    }
    if (w.empty()) continue;
    uint64_t n = 0;
    bool good = true;
    if (w[0] == "tray" && w.size() == 3 && text::ParseU64(w[1], n) && (w[2] == "open" || w[2] == "closed")) {
      tray.inTray = static_cast<uint32_t>(n);
      tray.open = w[2] == "open";
    } else if (w[0] == "supply") {
      // Stops at the first word that is not a number, which then fails the whole load. A bare
      // "supply" is valid and means none are waiting.
      for (size_t i = 1; i < w.size() && good; ++i) {
        good = text::ParseU64(w[i], n);
        if (good) tray.supply.push_back(static_cast<uint32_t>(n));
      }
    } else if (w[0] == "disc" && w.size() == 6) {
      Disc d;
      uint64_t sectors = 0;
      good = text::ParseU64(w[1], n) && text::ParseU64(w[3], sectors) && ParseState(w[4], d.state) &&
             (w[5] == "formatted" || w[5] == "unformatted");
      d.number = static_cast<uint32_t>(n);
      d.kind = w[2];
      d.sectors = static_cast<uint32_t>(sectors);
      d.formatted = w[5] == "formatted";
      if (good) tray.discs.push_back(d);
    } else {
      good = false;
    }
    // By now tray may be partly filled, so callers must not use it after a false return.
    if (!good) {
      error = bad;
      return false;
    }
  }
  return true;
}

// Produces, for example, "tray 1 closed", "supply 2 3" and "disc 1 DVD-R 2298496 blank
// unformatted", the forms LoadTray accepts.
bool SaveTray(Machine& machine, const Tray& tray, std::string& error) {
  std::string out = "tray " + std::to_string(tray.inTray) + (tray.open ? " open\n" : " closed\n") + "supply";
  for (uint32_t n : tray.supply) out += " " + std::to_string(n);
  out += "\n";
  for (const auto& d : tray.discs)
    out += "disc " + std::to_string(d.number) + " " + text::QuoteWord(d.kind) + " " + std::to_string(d.sectors) + " " +
           DiscStateName(d.state) + (d.formatted ? " formatted\n" : " unformatted\n");
  return WriteFileAtomic(TrayPath(machine, tray.letter), out, error);
}

bool ChangeDisc(Machine& machine, char letter, const std::string& what, std::string& error) {
  // Uppercase matches the letters ParseDiscLine stores and keeps the tray file's name the same for
  // f and F.
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (!FindRecorder(machine.Desc(), letter)) {
    error = std::string("no recorder at ") + letter + ":";
    return false;
  }
  Tray tray;
  if (!LoadTray(machine, letter, tray, error)) return false;
  uint32_t next = 0;
  uint64_t n = 0;
  if (text::IEquals(what, "next") || what.empty()) {
    // With supply 2, 3 this loads 2 and leaves 3. The disc leaving the tray is not queued again;
    // asking for its number brings it back.
    if (!tray.supply.empty()) {
      next = tray.supply.front();
      tray.supply.erase(tray.supply.begin());
    }
  } else if (text::IEquals(what, "none")) {
    next = 0;
  } else if (text::ParseU64(what, n) && tray.Find(static_cast<uint32_t>(n))) {
    next = static_cast<uint32_t>(n);
    // A disc picked by number leaves the queue, so a later "next" does not offer it while it is
    // already in the tray.
    for (size_t i = 0; i < tray.supply.size(); ++i)
      if (tray.supply[i] == next) tray.supply.erase(tray.supply.begin() + static_cast<long>(i));
  } else {
    error = std::string("recorder ") + letter + ": has no disc '" + what + "'";
    return false;
  }
  tray.inTray = next;
  tray.open = false;
  // Saved before the event is logged, so a failed save leaves no record of a change.
  if (!SaveTray(machine, tray, error)) return false;
  machine.AppendEvent("recorder", std::string(1, letter) + ": disc " + (next ? std::to_string(next) : "none") + " in");
  return true;
}

}  // namespace ntsim
