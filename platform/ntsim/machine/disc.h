// Discs of the machine's recorders: `disc X: kind=K [sectors=N] [state=S]` lines of the
// description (the first of a recorder is in its tray, the others wait beside it), and the
// state of each recorder's tray and discs while programs run. The state lives in
// discs/X.txt of the machine folder (made from the description on first use); what a disc
// holds lives in discs/X-N.iso, one file per disc, its size the recorded sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"

namespace ntsim {

inline constexpr uint32_t kDiscSectorSize = 2048;

// Bits of a kind's flags (the media record's byte 6).
inline constexpr uint8_t kMediaWriteOnce = 0x01;
inline constexpr uint8_t kMediaRewritable = 0x02;    // erasable
inline constexpr uint8_t kMediaOverwritable = 0x10;  // rewritten in place, no erase needed

struct MediaKind {
  const char* name;         // display name and description word: "DVD-R"
  uint8_t code;             // the media record's byte 1
  uint16_t profile;         // the drive profile of the kind
  uint8_t flags;            // kMedia... bits; 0 = read-only
  uint32_t defaultSectors;  // capacity in 2048-byte sectors
};
const MediaKind* FindMediaKind(const std::string& name);     // any case
const MediaKind* MediaKindOfCode(uint8_t code);
const std::vector<MediaKind>& MediaKinds();

const char* DiscStateName(DiscState state);  // "blank" "written" "closed"

bool ParseDiscLine(const std::vector<std::string>& words, MachineDesc& desc, std::string& error);
std::string FormatDiscLines(const MachineDesc& desc);

// One disc of a recorder at run time; number counts from 1 in description order.
struct Disc {
  uint32_t number = 0;
  std::string kind;
  uint32_t sectors = 0;
  DiscState state = DiscState::Blank;
  bool formatted = false;    // an overwritable disc that was erased or written
};

struct Tray {
  char letter = 'F';
  bool open = false;
  uint32_t inTray = 0;                 // disc number, 0 = none
  std::vector<uint32_t> supply;        // discs the user puts in next, in order
  std::vector<Disc> discs;             // every disc of the recorder
  Disc* Current();                     // the disc in the tray, or null
  Disc* Find(uint32_t number);
};

// Reads the recorder's tray (from the description the first time) / saves it whole.
bool LoadTray(Machine& machine, char letter, Tray& tray, std::string& error);
bool SaveTray(Machine& machine, const Tray& tray, std::string& error);
std::string DiscImagePath(const Machine& machine, char letter, uint32_t number);
// Sectors recorded on a disc: its image file's size in whole sectors.
uint32_t RecordedSectors(const Machine& machine, char letter, uint32_t number);

// The user changes the disc: "next" takes the next of the supply (none left: the tray stays
// empty), "none" takes the disc out, a number puts that disc of the recorder in. The disc
// taken out leaves the tray; the tray ends closed. Logged as a recorder event.
bool ChangeDisc(Machine& machine, char letter, const std::string& what, std::string& error);

}  // namespace ntsim
