// The drive lists of the backup wizard, which both wizards read: the logical drive roots and
// the physical hard drives, rebuilt on every call. Hard drives are named "HDD" and their
// physical number (0 to 9), so a drive keeps its name whatever other drives are missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDriveLists {
 public:
  std::vector<std::string> LogicalDrives;  // "C:\", in the order the system reports them
  std::vector<std::string> HardDrives;     // "HDD0", "HDD2", ...

  void GetDriveList();
  void GetHardDriveList();
  // Bytes from the drive geometry; 0 when it cannot be read.
  uint64_t GetHardDriveSize(uint8_t number) const;
};

// The physical numbers probed for hard drives.
inline constexpr uint8_t kLastHardDrive = 9;
