// Creating a machine folder from a description: disk images, volume folders, store, logs.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/ntsim/machine/host_io.h"
#include "platform/ntsim/machine/machine.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

// Builds a new machine folder in two passes, so that a bad description is refused before the host
// is touched. CreateMachine makes paths absolute, checks existing images and maps each folder and
// file path, then hands over to WriteMachine, which makes the folders, disk images, registry,
// fault, power and log files and finally machine.txt. MakeImage sizes an image, writes its MBR and
// chain of extended boot records, and fills the partitions with a pattern when asked. If writing
// fails, Undo removes what the list of new images and the folder hold.
bool IsContainerType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// Stores the lowest byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutChs(uint8_t* p, uint64_t lba) {
  const uint64_t perCyl = uint64_t(kTracksPerCylinder) * kSectorsPerTrack;
  if (lba >= 1024 * perCyl) {  // beyond CHS reach: the conventional maximum
    p[0] = 0xFE;
    p[1] = 0xFF;
    p[2] = 0xFF;
    return;
  }
  uint64_t c = lba / perCyl;
  uint64_t h = (lba / kSectorsPerTrack) % kTracksPerCylinder;
  // CHS sectors count from 1, unlike heads and cylinders, hence the + 1.
  uint64_t s = lba % kSectorsPerTrack + 1;
  p[0] = static_cast<uint8_t>(h);
  // The sector takes the low six bits, and bits 8 and 9 of the cylinder go into the top two.
  // Cylinder 0x2A5 gives 0x80 here and 0xA5 in the last byte.
  p[1] = static_cast<uint8_t>((s & 0x3F) | ((c >> 2) & 0xC0));
  p[2] = static_cast<uint8_t>(c & 0xFF);
}

// One 16-byte table entry; `relStart` is what the entry stores, `absStart` where it really lies.
void PutEntry(uint8_t* e, bool active, uint8_t type, uint64_t absStart, uint64_t relStart, uint64_t count) {
  e[0] = active ? 0x80 : 0x00;
  // Both CHS fields use the absolute position, even in an extended boot record where the stored
  // start sector is relative.
  PutChs(e + 1, absStart);
  e[4] = type;
  // The end field names the last sector inside the partition, so the count must be at least 1.
  PutChs(e + 5, absStart + count - 1);
  Put32(e + 8, static_cast<uint32_t>(relStart));
  Put32(e + 12, static_cast<uint32_t>(count));
}

// Writes all len bytes at off; on failure errno names the cause (EIO when the host wrote nothing).
bool PWriteAll(int fd, const uint8_t* buf, size_t len, uint64_t off) {
  const HostMoved moved = HostPWrite(fd, buf, len, off);
  if (moved.done == len) return true;
  // A short write without a host error still needs an errno, because the callers build their
  // message with strerror.
  errno = moved.cause != 0 ? moved.cause : EIO;
  return false;
}

// If the working directory cannot be read, the path comes back as it was given, still relative.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  return text::Join(cwd, path);
}

// A folder that cannot be opened counts as not empty, so CreateMachine refuses it.
bool FolderIsEmpty(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

// The logical partitions' extended boot records: the first at the extended start, each next one
// right after the previous logical partition.
std::vector<uint64_t> EbrPositions(const DiskDesc& d, uint64_t extStart) {
  // The logical partitions must be listed in disk order. With the extended start at 10000 and a
  // first logical partition of 20000 sectors at 12048, the records lie at 10000 and 32048.
  std::vector<uint64_t> ebrs;
  uint64_t next = extStart;
  for (const auto& p : d.partitions) {
    if (!p.logical) continue;
    ebrs.push_back(next);
    next = p.startSector + p.sectorCount;
  }
  return ebrs;
}

bool WriteTables(int fd, const DiskDesc& d, std::string& error) {
  uint8_t mbr[kSectorSize] = {};
  static const char kNote[] = "ZELSIM MBR: this simulated disk does not boot.";
  // The note sits where boot code would be; its closing NUL is left out.
  std::memcpy(mbr, kNote, sizeof kNote - 1);
  // A signature of 0 means none was described, so one is derived from the disk number and differs
  // from disk to disk.
  Put32(mbr + 440, d.signature ? d.signature : 0x5A454C00u + d.number);
  int slot = 0;
  const PartitionDesc* ext = nullptr;
  for (const auto& p : d.partitions) {
    if (p.logical) continue;
    // The four entries of 16 bytes start at 446 and end at 510, where the 55 AA mark follows. A
    // fifth primary would overwrite that mark, so the description must hold at most four;
    // Parser::Place checks this for parsed text.
    PutEntry(mbr + 446 + 16 * slot++, p.active, p.type, p.startSector, p.startSector, p.sectorCount);
    if (IsContainerType(p.type)) ext = &p;
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  if (!PWriteAll(fd, mbr, sizeof mbr, 0)) {
    error = std::string("cannot write the MBR: ") + std::strerror(errno);
    return false;
  }
  if (!ext) return true;
  // ebrs and logicals are built in the same order, so index i means the same partition in both.
  std::vector<uint64_t> ebrs = EbrPositions(d, ext->startSector);
  std::vector<const PartitionDesc*> logicals;
  for (const auto& p : d.partitions)
    if (p.logical) logicals.push_back(&p);
  if (logicals.empty()) ebrs.push_back(ext->startSector);  // an empty chain still has its record
  for (size_t i = 0; i < ebrs.size(); ++i) {
    uint8_t ebr[kSectorSize] = {};
    if (i < logicals.size()) {
      const PartitionDesc* p = logicals[i];
      // The first entry counts its start from this record itself. For a record at 10000 and a
      // partition at 12048 it stores 2048.
      PutEntry(ebr + 446, false, p->type, p->startSector, p->startSector - ebrs[i], p->sectorCount);
      if (i + 1 < logicals.size()) {
        const PartitionDesc* n = logicals[i + 1];
        // The second entry points to the next record, counted from the start of the extended
        // partition, and its length runs from that record to the end of the next logical
        // partition. With the extended start at 10000, the next record at 32048 and its partition
        // at 34096 with 5000 sectors, it stores start 22048 and length 7048.
        uint64_t linkCount = n->startSector + n->sectorCount - ebrs[i + 1];
        PutEntry(ebr + 462, false, 0x05, ebrs[i + 1], ebrs[i + 1] - ext->startSector, linkCount);
      }
    }
    ebr[510] = 0x55;
    ebr[511] = 0xAA;
    if (!PWriteAll(fd, ebr, sizeof ebr, ebrs[i] * kSectorSize)) {
      error = std::string("cannot write an extended boot record: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Writes in chunks through one reused buffer; the last chunk may be shorter, so 5000 sectors go
// out as 2048, 2048 and 904.
bool FillPartitions(int fd, const DiskDesc& d, std::string& error) {
  const uint64_t kChunkSectors = 2048;
  std::vector<uint8_t> buf(kChunkSectors * kSectorSize);
  for (const auto& p : d.partitions) {
    // Filling the container would overwrite the boot records already written inside it. Its
    // logical partitions are filled through their own entries.
    if (IsContainerType(p.type)) continue;
    for (uint64_t s = 0; s < p.sectorCount; s += kChunkSectors) {
      uint64_t n = std::min(kChunkSectors, p.sectorCount - s);
      for (uint64_t i = 0; i < n; ++i) FillSector(d.number, p.number, s + i, buf.data() + i * kSectorSize);
      if (!PWriteAll(fd, buf.data(), n * kSectorSize, (p.startSector + s) * kSectorSize)) {
        error = std::string("cannot fill disk ") + std::to_string(d.number) + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  return true;
}

// The image may be larger than described but not smaller. Its own partition tables are read back
// and compared; nothing is written to it.
bool CheckExistingImage(const DiskDesc& d, const std::string& path, std::string& error) {
  uint64_t size = 0;
  if (!HostFileSize(path, size)) {
    error = "cannot open disk image " + path;
    return false;
  }
  if (size < d.sizeBytes) {
    error = "disk image " + path + " is " + std::to_string(size) + " bytes, shorter than the described " +
            std::to_string(d.sizeBytes);
    return false;
  }
  DriveLayout layout;
  if (!ReadDriveLayout(path, layout, error)) return false;
  for (const auto& p : d.partitions) {
    if (IsContainerType(p.type)) continue;
    bool found = false;
    // A match needs the same start, length and type. The partition number is not compared, and
    // containers are skipped above.
    for (const auto& e : layout.entries)
      if (e.recognized && e.startingOffset == p.startSector * kSectorSize &&
          e.partitionLength == p.sectorCount * kSectorSize && e.type == p.type)
        found = true;
    if (!found) {
      error = "disk image " + path + " does not hold partition " + std::to_string(p.number) + " of disk " +
              std::to_string(d.number) + " as described (start " + std::to_string(p.startSector) + ", " +
              std::to_string(p.sectorCount) + " sectors, type " + text::Hex(p.type, 2) + ")";
      return false;
    }
  }
  return true;
}

bool MakeImage(const DiskDesc& d, const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot create disk image " + path + ": " + std::strerror(errno);
    return false;
  }
  // Growing the new, empty file makes it read as zeros, so the steps below write only the tables
  // and the optional fill.
  bool ok = ::ftruncate(fd, static_cast<off_t>(d.sizeBytes)) == 0;
  if (!ok) error = "cannot size disk image " + path + ": " + std::strerror(errno);
  // The ok chain stops at the first failure, which keeps that step's message in error.
  ok = ok && WriteTables(fd, d, error);
  ok = ok && (!d.fill || FillPartitions(fd, d, error));
  // Closing can report a late write error. It counts as a failure, but must not replace an earlier
  // message.
  if (::close(fd) != 0 && ok) {
    error = "cannot write disk image " + path + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// "C:\WINDOWS\win.ini" -> host path under the volume's folder.
bool HostPathOf(const std::string& root, const MachineDesc& desc, const std::string& dosPath, std::string& out,
                std::string& error) {
  // Expects a path already in the form of an upper-case letter, colon and backslash, as
  // ParsePathLine produces it.
  char letter = dosPath[0];
  for (const auto& v : desc.volumes) {
    if (v.letter != letter) continue;
    // The letter exists but has no host folder behind it, so the search ends and the error below
    // is reported.
    if (v.kind != VolumeKind::Disk && v.kind != VolumeKind::RamDisk) break;
    std::string rel = dosPath.substr(3);
    for (char& c : rel)
      if (c == '\\') c = '/';
    out = text::Join(text::Join(text::Join(root, "volumes"), std::string(1, static_cast<char>(letter - 'A' + 'a'))), rel);
    return true;
  }
  error = "cannot place " + dosPath + ": " + std::string(1, letter) + ": is not a disk or RAM disk volume";
  return false;
}

}  // namespace

// This must stay the same text that FillSector puts at the head of a sector; a change to one needs
// the same change in the other.
std::string FillSectorText(uint32_t disk, uint32_t partition, uint64_t sectorInPartition) {
  return "ZELSIM disk " + std::to_string(disk) + " partition " + std::to_string(partition) + " sector " +
         std::to_string(sectorInPartition) + "\r\n";
}

void FillSector(uint32_t disk, uint32_t partition, uint64_t sectorInPartition, uint8_t* sector) {
  // Called for every sector of every new image, so no allocation here.
  static const char kHead[] = "ZELSIM disk ";
  // The longest text is 73 characters: 33 of fixed words and line end, two 32-bit numbers of up to
  // 10 digits and a 64-bit one of up to 20. No NUL is stored.
  char text[96];
  size_t n = 0;
  auto put = [&](const char* s) {
    while (*s) text[n++] = *s++;
  };
  auto num = [&](uint64_t v) {
    char digits[24];
    int k = 0;
    // Digits come out lowest first and are copied back in reverse. The do loop makes 0 print as
    // one digit.
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (k) text[n++] = digits[--k];
  };
  put(kHead);
  num(disk);
  put(" partition ");
  num(partition);
  put(" sector ");
  num(sectorInPartition);
  put("\r\n");
  std::memcpy(sector, text, n);
  // Built once on first use. The shift is at most 255, so the table is long enough to copy up to a
  // whole sector from any shift.
  static const struct Ramp {
    uint8_t bytes[2 * 256 + kSectorSize];
    Ramp() {
      for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i);
    }
  } kRamp;
  // The rest: byte i holds (i + sector * 7 + partition * 31 + disk * 17) mod 256.
  size_t shift = (n + sectorInPartition * 7 + partition * 31 + disk * 17) & 0xFF;
  // The shift includes n because the copy starts at byte n. For disk 0, partition 1, sector 0 the
  // text is 36 bytes long, the shift is 36 + 31 = 67, and byte 36 gets 67.
  std::memcpy(sector + n, kRamp.bytes + shift, kSectorSize - n);
}

namespace {

// Disk images named by image=: each one file, in a folder that exists, and, when it exists
// already, holding the described partitions.
bool CheckImages(const MachineDesc& desc, std::string& error) {
  for (size_t i = 0; i < desc.disks.size(); ++i) {
    const DiskDesc& d = desc.disks[i];
    if (d.imagePath.empty()) continue;
    // Paths are compared as text, after CreateMachine has made them absolute.
    for (size_t j = 0; j < i; ++j) {
      if (desc.disks[j].imagePath == d.imagePath) {
        error = "disks " + std::to_string(desc.disks[j].number) + " and " + std::to_string(d.number) +
                " name one image " + d.imagePath + "; nothing was changed";
        return false;
      }
    }
    if (text::Exists(d.imagePath)) {
      if (!CheckExistingImage(d, d.imagePath, error)) return false;
      continue;
    }
    // An image directly under the root gives an empty folder name, which needs no check.
    const std::string folder = d.imagePath.substr(0, d.imagePath.rfind('/'));
    if (!folder.empty() && !text::IsDirectory(folder)) {
      error = "disk " + std::to_string(d.number) + ": the folder of image " + d.imagePath +
              " does not exist; nothing was changed";
      return false;
    }
  }
  return true;
}

// What a failed creation made goes again, so the folder is left as it was.
void Undo(const std::string& dir, bool dirExisted, const std::vector<std::string>& newImages) {
  // Images are removed by name because image= may place them outside the machine folder.
  for (const auto& image : newImages) ::unlink(image.c_str());
  std::error_code ignored;
  if (!dirExisted) {
    std::filesystem::remove_all(dir, ignored);
    return;
  }
  // The folder was there before, so it stays and only its contents go. CreateMachine accepts an
  // existing folder only when it is empty, so what is found here came after that check.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

// Declared ahead because CreateMachine calls it and the definition follows further down.
bool WriteMachine(const std::string& dir, const MachineDesc& desc, std::vector<std::string>& newImages,
                  std::string& error);

}  // namespace

bool CreateMachine(const std::string& dirIn, const MachineDesc& descIn, std::string& error) {
  if (dirIn.empty()) {
    error = "no machine folder given";
    return false;
  }
  const std::string dir = Absolute(dirIn);
  if (text::Exists(dir) && !(text::IsDirectory(dir) && FolderIsEmpty(dir))) {
    error = dir + " already exists and is not an empty folder; nothing was changed";
    return false;
  }
  // Works on a copy, so the caller's description stays as it was while machine.txt records the
  // absolute image paths.
  MachineDesc desc = descIn;
  for (auto& d : desc.disks)
    if (!d.imagePath.empty()) d.imagePath = Absolute(d.imagePath);
  // Everything is checked before anything is written.
  if (!CheckImages(desc, error)) return false;
  // A trial run of the path mapping: the results are dropped, and only a path that cannot be
  // placed matters here.
  for (const auto& f : desc.folders) {
    std::string host;
    if (!HostPathOf(dir, desc, f, host, error)) return false;
  }
  for (const auto& f : desc.files) {
    std::string host;
    if (!HostPathOf(dir, desc, f.first, host, error)) return false;
  }
  // Must be read before WriteMachine makes the folder, since Undo decides by it whether to remove
  // the folder itself.
  const bool dirExisted = text::Exists(dir);
  std::vector<std::string> newImages;
  if (WriteMachine(dir, desc, newImages, error)) return true;
  Undo(dir, dirExisted, newImages);
  error += "; nothing was left behind";
  return false;
}

namespace {

bool WriteMachine(const std::string& dir, const MachineDesc& desc, std::vector<std::string>& newImages,
                  std::string& error) {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> folders;
  for (const auto& f : desc.folders) {
    std::string host;
    if (!HostPathOf(dir, desc, f, host, error)) return false;
    folders.push_back(host);
  }
  for (const auto& f : desc.files) {
    std::string host;
    if (!HostPathOf(dir, desc, f.first, host, error)) return false;
    files.emplace_back(host, f.second);
  }
  // The empty name stands for the machine folder itself, which is made first.
  for (const char* sub : {"", "disks", "volumes", "meta", "logs"})
    if (!text::MakeDirs(text::Join(dir, sub), error)) return false;
  for (const auto& v : desc.volumes) {
    if (v.kind != VolumeKind::Disk && v.kind != VolumeKind::RamDisk) continue;
    std::string folder = text::Join(text::Join(dir, "volumes"), std::string(1, static_cast<char>(v.letter - 'A' + 'a')));
    if (!text::MakeDirs(folder, error)) return false;
  }
  for (const auto& d : desc.disks) {
    if (!d.imagePath.empty() && text::Exists(d.imagePath)) continue;  // used as it is
    std::string path = d.imagePath.empty()
                           ? text::Join(text::Join(dir, "disks"), "PHYSICALDRIVE" + std::to_string(d.number) + ".img")
                           : d.imagePath;
    // Listed before it is made, so that Undo also removes an image that failed half-way.
    newImages.push_back(path);
    if (!MakeImage(d, path, error)) return false;
  }
  for (const auto& f : folders)
    if (!text::MakeDirs(f, error)) return false;
  for (const auto& f : files) {
    // Parents are made here, so a file line needs no folder line for the folders above it.
    std::string parent = f.first.substr(0, f.first.rfind('/'));
    if (!text::MakeDirs(parent, error)) return false;
    // Each file gets its described text followed by a line end; an empty text gives a file of two
    // bytes.
    if (!WriteFileAtomic(f.first, f.second + "\r\n", error)) return false;
  }
  if (!WriteRegistryFile(text::Join(dir, "registry.txt"), desc.registry, desc.registryKeys, error)) return false;
  std::string faults;
  for (const auto& r : desc.faults) faults += FormatFaultRule(r) + "\n";
  if (!WriteFileAtomic(text::Join(dir, "faults.txt"), faults, error)) return false;
  if (!WriteFileAtomic(text::Join(dir, "power.txt"), "none\n", error)) return false;
  for (const char* log : {"logs/screen.log", "logs/debug.log", "logs/events.log"})
    if (!WriteFileAtomic(text::Join(dir, log), "", error)) return false;
  // Written last: a folder without it is not a machine, so an interrupted creation is not mistaken for one.
  return WriteFileAtomic(text::Join(dir, "machine.txt"), FormatDescription(desc), error);
}

}  // namespace

}  // namespace ntsim
