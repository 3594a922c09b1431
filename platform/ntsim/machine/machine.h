// The simulated machine: a folder that stands for one computer.
// This is the model only (description, disks, volumes, registry store, logs,
// key scripts, fault rules, power state); the NT calls over it live in
// platform/ntsim/kernel and the command line in tools/ntsim.
//
// Folder layout (stable; docs/ntsim.md):
//   machine.txt                  the description, normalised
//   disks/PHYSICALDRIVEn.img     raw disk images (unless the description names a path)
//   volumes/<letter>/            files of each disk/ramdisk volume, letter lower-case (volumes/c/)
//   meta/                        side store for what the host file system cannot keep (kernel's format)
//   registry.txt                 the registry store (text, hex data, written atomically)
//   logs/screen.log logs/debug.log logs/events.log
//   power.txt                    restart/shutdown asked for
//   faults.txt                   fault rules, one per line
//
// Text in this API is UTF-8 std::string; registry data is raw bytes (REG_SZ as UTF-16LE).
// Nothing here throws: fallible calls return false and fill `error`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ntsim {

// Environment variables through which `ntsim run/boot` hands the machine to a native program.
inline constexpr const char* kEnvMachine = "NTSIM_MACHINE";  // machine folder (absolute)
inline constexpr const char* kEnvKeys = "NTSIM_KEYS";        // key script; unset = terminal if stdin is one, else none
inline constexpr const char* kEnvRescue = "NTSIM_RESCUE";    // "1" in a rescue start

// Exit statuses of a native program process (and of `ntsim boot/run`).
inline constexpr int kExitEnded = 0;
inline constexpr int kExitRestart = 10;
inline constexpr int kExitKeysExhausted = 20;
inline constexpr int kExitFault = 30;
inline constexpr int kExitError = 1;

inline constexpr uint32_t kSectorSize = 512;
inline constexpr uint32_t kSectorsPerTrack = 63;
inline constexpr uint32_t kTracksPerCylinder = 255;  // heads
inline constexpr uint32_t kMaxDisks = 10;

// ---------------------------------------------------------------- description

struct PartitionDesc {
  uint64_t startSector = 0;   // absolute LBA on the disk
  uint64_t sectorCount = 0;
  uint8_t type = 0x07;        // partition type byte (0x07 NTFS, 0x0C FAT32 LBA, 0x05/0x0F extended, ...)
  bool logical = false;       // inside the disk's extended partition
  bool active = false;
  uint32_t number = 0;        // 1-based partition number as the platform counts it (set by the parser)
};

struct DiskDesc {
  uint32_t number = 0;        // PHYSICALDRIVEn
  uint64_t sizeBytes = 0;     // multiple of 512
  std::string imagePath;      // empty: disks/PHYSICALDRIVEn.img in the machine folder
  bool fill = true;           // fill partitions with recognisable data at creation
  uint32_t signature = 0;     // MBR disk signature; 0: 0x5A454C00 + disk number
  std::vector<PartitionDesc> partitions;  // in the description's order (primaries, then logicals)
};

enum class VolumeKind { Disk, CdRom, RamDisk, Subst };

struct VolumeDesc {
  char letter = 'C';          // upper-case
  VolumeKind kind = VolumeKind::Disk;
  uint32_t disk = 0;          // Disk: which disk ...
  uint32_t partition = 0;     // ... and which partition number (1-based)
  std::string label;
  std::string fileSystem = "NTFS";
  uint32_t serial = 0;
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 8;
  uint64_t totalClusters = 0;  // without total= in the text: from the partition (or RAM disk) size
  uint64_t freeClusters = 0;   // without free= in the text: total minus 1/16
  std::string target;          // Subst: host folder (absolute, or relative to the machine folder)
};

// A CD/DVD recorder at the letter of a cdrom volume; its tray starts empty.
struct RecorderDesc {
  char letter = 'F';            // upper-case
  std::string vendor = "ZELSIM";     // inquiry vendor, at most 8 characters
  std::string product = "DVD-RW SIM";  // inquiry product, at most 16
  std::string revision = "1.00";    // inquiry revision, at most 4
  uint8_t deviceClass = 5;      // 2, 5, 7, 9 and 12 count as recorders
};

// A disc of a recorder (platform/ntsim/machine/disc.h): the first of each recorder is in its tray.
enum class DiscState { Blank, Written, Closed };
struct DiscDesc {
  char letter = 'F';         // the recorder's letter, upper-case
  std::string kind = "DVD-R";
  uint32_t sectors = 0;      // capacity; 0 in the text: the kind's default
  DiscState state = DiscState::Blank;
  uint32_t recorded = 0;     // sectors already on a written or closed disc (zeros)
};

struct RegValue {
  std::string key;             // normalised NT form, e.g. \REGISTRY\MACHINE\SYSTEM\...
  std::string name;            // value name ("" = default value)
  uint32_t type = 0;           // REG_SZ 1, REG_BINARY 3, REG_DWORD 4, REG_MULTI_SZ 7, others kept as given
  std::vector<uint8_t> data;   // stored bytes (strings UTF-16LE with terminators)
};

inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

enum class FaultOp { Open, Create, Read, Write, Ioctl, Delete, Shutdown, Alloc };  // Alloc: heap growth, path "*"

struct FaultRule {
  FaultOp op = FaultOp::Write;
  std::string pathGlob;        // NT path glob, case-insensitive, '*' and '?' (e.g. \??\E:\*.xbk); "*" = any
  uint64_t nth = 0;            // 0: every matching call; N: only the Nth matching call ...
  bool fromNth = false;        // ... or the Nth and every later one
  bool hasRange = false;       // byte-offset range [rangeBegin, rangeEnd) the call must touch (read/write)
  uint64_t rangeBegin = 0;
  uint64_t rangeEnd = 0;
  int32_t status = 0;          // NTSTATUS to return (when !isShort)
  bool isShort = false;        // succeed but transfer at most shortCount bytes
  uint32_t shortCount = 0;
};

struct MachineDesc {
  std::vector<DiskDesc> disks;
  std::vector<VolumeDesc> volumes;
  std::vector<RecorderDesc> recorders;     // recorder lines (platform/ntsim/machine/recorder.h)
  std::vector<DiscDesc> discs;             // disc lines, in order
  std::vector<RegValue> registry;
  std::vector<std::string> registryKeys;   // keys that exist without values (normalised)
  std::optional<int64_t> startTime;        // fixed start, 100 ns units since 1601-01-01 UTC
  std::vector<FaultRule> faults;
  std::vector<std::string> folders;        // "C:\WINDOWS" etc.: folders made at creation
  std::vector<std::pair<std::string, std::string>> files;  // "C:\WINDOWS\win.ini" -> content
};

// Registry data in description / CLI form: TYPE is REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (each DATA one
// entry), REG_DWORD (one number), REG_BINARY or hex(N) (hex bytes). Decode gives the words back.
bool EncodeRegData(const std::string& typeWord, const std::vector<std::string>& data, uint32_t& type,
                   std::vector<uint8_t>& out, std::string& error);
std::vector<std::string> DecodeRegData(uint32_t type, const std::vector<uint8_t>& data, std::string& typeWord);

// "2024-01-15 09:30:00" (UTC) <-> 100 ns units since 1601-01-01.
bool ParseStartTime(const std::string& date, const std::string& time, int64_t& out);
std::string FormatStartTime(int64_t t);

// Parse/format the line-based description. Errors read "line N: ...".
bool ParseDescription(const std::string& text, MachineDesc& out, std::string& error);
std::string FormatDescription(const MachineDesc& desc);
// The embedded default machine (disk 0: C: SYSTEM NTFS 32 MiB + D: DATA FAT32; disk 1: E: BACKUP NTFS).
const std::string& DefaultDescriptionText();
MachineDesc DefaultDescription();

// Create DIR (must not exist or be empty) from a description: images with MBR and filled
// partitions, volume folders, registry store, empty logs.
bool CreateMachine(const std::string& dir, const MachineDesc& desc, std::string& error);
// The recognisable text that begins each filled sector (for tests).
std::string FillSectorText(uint32_t disk, uint32_t partition, uint64_t sectorInPartition);
void FillSector(uint32_t disk, uint32_t partition, uint64_t sectorInPartition, uint8_t* sector512);

// ---------------------------------------------------------------- disks

struct DiskGeometry {
  uint64_t cylinders = 0;
  uint32_t tracksPerCylinder = kTracksPerCylinder;
  uint32_t sectorsPerTrack = kSectorsPerTrack;
  uint32_t bytesPerSector = kSectorSize;
};
DiskGeometry GeometryForSize(uint64_t sizeBytes);

// One entry of a drive layout read back from an image's MBR chain.
struct LayoutEntry {
  uint64_t startingOffset = 0;   // bytes from the start of the disk
  uint64_t partitionLength = 0;  // bytes
  uint32_t hiddenSectors = 0;    // sectors between the table that describes it and its start
  uint32_t partitionNumber = 0;  // 0 for extended containers and unused slots
  uint8_t type = 0;
  bool bootIndicator = false;
  bool recognized = false;       // not a container, not empty
};
struct DriveLayout {
  uint32_t signature = 0;              // MBR disk signature (offset 440)
  std::vector<LayoutEntry> entries;    // 4 per table (MBR, then each EBR), as the platform reports
};
// Reads the MBR (and EBR chain) of an image; fails clearly on a missing 0x55AA, a loop, or a
// partition that ends beyond the image ("disk image shorter than its partition table says").
bool ReadDriveLayout(const std::string& imagePath, DriveLayout& out, std::string& error);

// ---------------------------------------------------------------- registry

// "HKLM\X" / "HKEY_LOCAL_MACHINE\X" -> "\REGISTRY\MACHINE\X"; "HKU\" -> "\REGISTRY\USER\";
// collapses doubled and trailing backslashes. Case is kept; comparisons upper-case.
std::string NormaliseKeyPath(const std::string& key);
bool KeyPathsEqual(const std::string& a, const std::string& b);

// UTF-8 <-> UTF-16LE helpers for registry strings.
std::vector<uint8_t> EncodeRegSz(const std::string& utf8);                         // with terminator
std::vector<uint8_t> EncodeRegMultiSz(const std::vector<std::string>& entries);    // each terminated + final
std::string Utf16ToUtf8(const char16_t* text, size_t count);
std::u16string Utf8ToUtf16(const std::string& utf8);

// ---------------------------------------------------------------- key scripts

inline constexpr uint16_t kKeyMake = 0;
inline constexpr uint16_t kKeyBreak = 1;
inline constexpr uint16_t kKeyE0 = 2;
inline constexpr uint16_t kKeyE1 = 4;

struct KeyStroke {
  KeyStroke(uint16_t code = 0, uint16_t keyFlags = 0) : makeCode(code), flags(keyFlags) {}
  uint16_t makeCode = 0;  // scan code set 1
  uint16_t flags = 0;     // kKeyMake/kKeyBreak | kKeyE0
  std::string action;     // not a key: what the user does here ("Disc:F:next"), before the next key
};
// KEYS: items separated by blanks or commas (docs/ntsim.md). A word that begins with a capital
// letter and has more than one character is a key name (Enter Esc Tab Backspace Space Up Down Left
// Right Home End PgUp PgDn Ins Del F1..F12 Pad0..Pad9 CapsLock NumLock ..., with Shift+ Ctrl+ Alt+
// in front); it must be known. Any other word types its characters ('...' types blanks too).
// Disc:F, Disc:F:next, Disc:F:none and Disc:F:N are actions: the user changes the disc of
// recorder F: (the next of its supply, none, or its disc N) before the key that follows.
bool ParseKeyScript(const std::string& keys, std::vector<KeyStroke>& out, std::string& error);

// ---------------------------------------------------------------- power, faults

enum class PowerAction { None, Reboot, Shutdown, PowerOff };
const char* PowerActionName(PowerAction a);  // "none" "reboot" "shutdown" "poweroff"

struct FaultHit {
  bool hit = false;
  int32_t status = 0;       // when !isShort
  bool isShort = false;
  uint32_t shortCount = 0;
};

bool ParseFaultRule(const std::string& text, FaultRule& out, std::string& error);
std::string FormatFaultRule(const FaultRule& rule);
const char* FaultOpName(FaultOp op);
bool ParseStatus(const std::string& text, int32_t& status);  // "STATUS_DISK_FULL" or "0xC000007F"
bool GlobMatch(const std::string& pattern, const std::string& text);  // case-insensitive * ?

// ---------------------------------------------------------------- an opened machine

class Machine {
 public:
  // Opens an existing machine folder (reads machine.txt, registry.txt, faults.txt).
  // Fails clearly on a missing folder, a malformed machine.txt/faults.txt/registry.txt, or a disk
  // image that is missing or shorter than its partition table says.
  static std::unique_ptr<Machine> Open(const std::string& dir, std::string& error);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const std::string& Dir() const { return dir_; }
  const MachineDesc& Desc() const { return desc_; }

  // Disks and volumes.
  const DiskDesc* FindDisk(uint32_t number) const;
  std::string DiskImagePath(uint32_t number) const;       // absolute
  DiskGeometry Geometry(uint32_t number) const;
  const VolumeDesc* FindVolume(char letter) const;        // any case
  std::string VolumeFolder(char letter) const;            // host folder of the files ("" if none)
  // Byte range of a disk volume on its disk image; false for other kinds.
  bool VolumeExtent(char letter, uint32_t& disk, uint64_t& offset, uint64_t& length) const;
  std::string MetaFolder() const;                         // <dir>/meta (created on open)

  // Registry store: every change is saved at once (atomically), every read sees the file.
  bool RegGet(const std::string& key, const std::string& name, RegValue& out);
  bool RegSet(const RegValue& value, std::string& error);   // creates the key path
  bool RegDelete(const std::string& key, const std::string& name);
  bool RegKeyExists(const std::string& key);
  bool RegCreateKey(const std::string& key, std::string& error);
  std::vector<RegValue> RegValues(const std::string& key);  // values directly under a key
  std::vector<RegValue> RegAll();

  // Logs (append-only).
  void AppendScreen(const std::string& utf8);
  void AppendDebug(const std::string& utf8);
  // One line "SEQ KIND DETAILS", written at once after the queued ones; returns SEQ (1-based,
  // continues across processes).
  uint64_t AppendEvent(const std::string& kind, const std::string& details);
  // The same line, kept in memory and written with others under one lock: by FlushEvents, by the
  // next AppendEvent, when the queue grows large, and when the machine is let go. Numbers are
  // given when the lines are written. A forked process starts with an empty queue.
  void QueueEvent(const std::string& kind, const std::string& details);
  void FlushEvents();
  // A Win32-side program shares its process with other copies of the kernel (the front end's
  // libraries, a test): its events are written at once, so every reader of the log sees them.
  void WriteEventsAtOnce() { eventsAtOnce_ = true; }
  std::string ScreenLogPath() const;
  std::string DebugLogPath() const;
  std::string EventLogPath() const;

  // Faults: counts matching calls in this process; returns what the call must do.
  FaultHit CheckFault(FaultOp op, const std::string& ntPath, uint64_t offset = 0, uint64_t length = 0);
  const std::vector<FaultRule>& Faults() const { return faults_; }
  bool SetFaults(const std::vector<FaultRule>& rules, std::string& error);  // saves faults.txt, resets counts

  // Power.
  // Power: false (with the cause in *error when given) when power.txt cannot be written.
  bool RecordPower(PowerAction action, std::string* error = nullptr);
  PowerAction Power() const;
  bool ClearPower(std::string* error = nullptr);
  // Before a boot or run: the power state cleared and the three logs open for appending; false
  // (with the cause) when any of them cannot be written, so nothing is lost without a word.
  bool PrepareRun(std::string& error);

 private:
  Machine() = default;
  bool LoadRegistry(std::vector<RegValue>& values, std::vector<std::string>& keys);
  bool SaveRegistry(const std::vector<RegValue>& values, const std::vector<std::string>& keys,
                    std::string& error);

  int EventLogFd();  // opened on first use; -1 when it cannot be
  void CloseEventLog();
  static std::string EventText(const std::string& kind, const std::string& details);  // "KIND DETAILS\n"
  static void AppendEventText(std::string& out, const std::string& kind, const std::string& details);
  uint64_t WriteEvents(const std::string& lines, uint64_t count);  // the first line's number

  static constexpr size_t kEventBatch = 64 * 1024;

  std::string dir_;
  MachineDesc desc_;
  std::vector<FaultRule> faults_;
  std::vector<uint64_t> faultCounts_;
  uint64_t eventLogSize_ = UINT64_MAX;  // size after this process's last append (to reuse nextEvent_)
  uint64_t nextEvent_ = 1;
  int eventLogFd_ = -1;
  int eventLogPid_ = 0;  // the process that opened eventLogFd_
  std::string queued_;   // lines without their numbers
  uint64_t queuedCount_ = 0;
  int queuePid_ = 0;     // the process that queued them
  bool eventsAtOnce_ = false;
};

// Read a whole file / write one atomically (temp + rename).
bool ReadFileText(const std::string& path, std::string& out);
bool WriteFileAtomic(const std::string& path, const std::string& content, std::string& error);

}  // namespace ntsim
