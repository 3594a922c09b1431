// ntsim show DIR: disks, partitions, volumes, registry, faults, power and the tail of the logs.
#include <cstdio>

#include "platform/ntsim/machine/machine.h"
#include "tools/ntsim/commands.h"

namespace ntsimcli {
namespace {

// The width counts the digits without the 0x and pads with zeros: Hex(7, 2) gives 0x07.
std::string Hex(uint64_t v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", width, static_cast<unsigned long long>(v));
  return buf;
}

// Switches to GiB at exactly 2^30 bytes: 1536 MiB prints as 1.5 GiB, 512 MiB as 512.0 MiB, and
// half a MiB as 0.5 MiB.
std::string Size(uint64_t bytes) {
  char buf[48];
  if (bytes >= (1ull << 30)) std::snprintf(buf, sizeof buf, "%.1f GiB", bytes / double(1ull << 30));
  else std::snprintf(buf, sizeof buf, "%.1f MiB", bytes / double(1ull << 20));
  return buf;
}

const char* KindName(ntsim::VolumeKind k) {
  switch (k) {
    case ntsim::VolumeKind::Disk: return "disk";
    case ntsim::VolumeKind::CdRom: return "cdrom";
    case ntsim::VolumeKind::RamDisk: return "ramdisk";
    case ntsim::VolumeKind::Subst: return "subst";
  }
  // Reached only by a value outside the named kinds.
  return "?";
}

// Prints the end of a text file by walking back from its last byte and counting line breaks. The
// title shows the limit asked for, not the number of lines found.
void Tail(const std::string& title, const std::string& path, size_t lines) {
  std::string text;
  ntsim::ReadFileText(path, text);
  size_t start = text.size();
  size_t seen = 0;
  // A final line break closes the last line and does not begin another, so it must not be counted.
  if (!text.empty() && text.back() == '\n') --start;
  while (start > 0 && seen < lines) {
    --start;
    // Stops just after the break that precedes the wanted lines. With a, b, c on three lines and a
    // limit of 2, the breaks at 3 and 1 are counted and start becomes 2, the b. A shorter file
    // runs down to 0 and is shown whole.
    if (text[start] == '\n' && ++seen == lines) {
      ++start;
      break;
    }
  }
  std::printf("%s (last %zu lines):\n", title.c_str(), lines);
  std::string part = text.substr(start);
  if (part.empty()) std::printf("  (empty)\n");
  size_t pos = 0;
  while (pos < part.size()) {
    size_t nl = part.find('\n', pos);
    if (nl == std::string::npos) nl = part.size();
    std::string l = part.substr(pos, nl - pos);
    // Lines may end in CR LF; a CR sent to the terminal would move the cursor back to the line's
    // start.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    std::printf("  %s\n", l.c_str());
    pos = nl + 1;
  }
}

}  // namespace

int CmdShow(const Args& args) {
  if (args.size() != 1) return Usage("show takes one machine folder");
  std::string error;
  auto m = ntsim::Machine::Open(args[0], error);
  if (!m) return Fail(error);
  const ntsim::MachineDesc& d = m->Desc();
  std::printf("machine %s\n", m->Dir().c_str());
  if (d.startTime) std::printf("start time %s UTC (fixed)\n", ntsim::FormatStartTime(*d.startTime).c_str());
  for (const auto& disk : d.disks) {
    ntsim::DiskGeometry g = m->Geometry(disk.number);
    std::printf("PHYSICALDRIVE%u: %s, %llu sectors, geometry %llu/%u/%u, image %s\n", disk.number,
                Size(disk.sizeBytes).c_str(), static_cast<unsigned long long>(disk.sizeBytes / ntsim::kSectorSize),
                static_cast<unsigned long long>(g.cylinders), g.tracksPerCylinder, g.sectorsPerTrack,
                m->DiskImagePath(disk.number).c_str());
    ntsim::DriveLayout layout;
    // A disk whose layout cannot be read shows the reason and the listing goes on with the next
    // disk.
    if (!ntsim::ReadDriveLayout(m->DiskImagePath(disk.number), layout, error)) {
      std::printf("  %s\n", error.c_str());
      continue;
    }
    std::printf("  signature %s\n", Hex(layout.signature, 8).c_str());
    for (const auto& e : layout.entries) {
      // Type 0 marks an unused slot of the partition table.
      if (e.type == 0) continue;
      std::string where;
      // Finds the drive letter by disk and partition number. The entry must also be recognized, so
      // one printed as extended gets no letter even if its number matches.
      for (const auto& v : d.volumes)
        if (v.kind == ntsim::VolumeKind::Disk && v.disk == disk.number && v.partition == e.partitionNumber && e.recognized)
          where = std::string(" -> ") + v.letter + ":";
      // Offsets and lengths are held in bytes and shown in sectors. The temporary strings behind
      // the c_str() calls live until printf returns.
      std::printf("  %s: start %llu, %llu sectors (%s), type %s%s%s\n",
                  e.recognized ? ("partition " + std::to_string(e.partitionNumber)).c_str() : "extended",
                  static_cast<unsigned long long>(e.startingOffset / ntsim::kSectorSize),
                  static_cast<unsigned long long>(e.partitionLength / ntsim::kSectorSize),
                  Size(e.partitionLength).c_str(), Hex(e.type, 2).c_str(), e.bootIndicator ? ", active" : "",
                  where.c_str());
    }
  }
  std::printf("volumes:\n");
  for (const auto& v : d.volumes) {
    // Only a disk volume has a disk and partition to name; the others show just their kind.
    if (v.kind == ntsim::VolumeKind::Disk) std::printf("  %c: disk %u partition %u", v.letter, v.disk, v.partition);
    else std::printf("  %c: %s", v.letter, KindName(v.kind));
    std::printf(", label \"%s\", %s, serial %s, %u bytes/sector, %u sectors/cluster, %llu clusters (%llu free)",
                v.label.c_str(), v.fileSystem.c_str(), Hex(v.serial, 8).c_str(), v.bytesPerSector, v.sectorsPerCluster,
                static_cast<unsigned long long>(v.totalClusters), static_cast<unsigned long long>(v.freeClusters));
    // An empty folder name means that there is no host folder to show for this volume.
    std::string folder = m->VolumeFolder(v.letter);
    if (!folder.empty()) std::printf(", files in %s", folder.c_str());
    std::printf("\n");
  }
  std::printf("registry:\n");
  for (const auto& v : m->RegAll()) {
    std::string typeWord;
    // Decodes with the same function as reg get, so both commands show a value's type and words
    // alike.
    std::vector<std::string> words = ntsim::DecodeRegData(v.type, v.data, typeWord);
    std::printf("  %s\\%s %s", v.key.c_str(), v.name.c_str(), typeWord.c_str());
    for (const auto& w : words) std::printf(" \"%s\"", w.c_str());
    std::printf("\n");
  }
  std::printf("faults:%s\n", m->Faults().empty() ? " none" : "");
  for (const auto& f : m->Faults()) std::printf("  %s\n", ntsim::FormatFaultRule(f).c_str());
  std::printf("power: %s\n", ntsim::PowerActionName(m->Power()));
  Tail("screen log", m->ScreenLogPath(), 10);
  Tail("debug log", m->DebugLogPath(), 10);
  Tail("event log", m->EventLogPath(), 20);
  return 0;
}

}  // namespace ntsimcli
