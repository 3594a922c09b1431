// NT object names of the simulated machine and where they lead.
#pragma once

#include <string>
#include <vector>

#include "platform/ntsim/kernel/kernel.h"

namespace ntsim::kernel {

enum class PathKind {
  VolumeFile,  // \??\X:\... (the root itself when there are no components)
  RawVolume,   // \??\X:
  RawDrive,    // \??\PHYSICALDRIVEn, \Device\HarddiskN\Partition0
  Keyboard,    // \Device\KeyboardClassN
  Conio,       // \Device\Conio
};

struct NtPath {
  PathKind kind = PathKind::VolumeFile;
  char letter = 0;                         // upper-case, for volume files and raw volumes
  uint32_t number = 0;                     // drive or keyboard unit
  uint32_t partition = 0;                  // \Device\HarddiskN\PartitionM (M > 0): a raw partition
  std::vector<std::u16string> components;  // below the volume root
  bool trailingSlash = false;              // the name ended in a backslash
};

// Splits a full NT name. Fails with the platform's name statuses.
NTSTATUS ParseNtPath(const std::u16string& name, NtPath& out);

// Checks one file name component (no wildcards, no reserved characters, not . or ..).
bool ValidComponent(const std::u16string& c);

// Host side of a volume file: the volume folder and each component looked up
// case-insensitively. `host` is the full host path; for a missing final
// component it ends in the name as given. `relative` is host-relative to the
// volume folder ("" for the root).
struct HostPath {
  std::string host;
  std::string relative;
  std::string folder;       // the volume's host folder
  bool exists = false;
};
NTSTATUS ResolveHost(char letter, const std::vector<std::u16string>& components, HostPath& out);

}  // namespace ntsim::kernel
