// The object table of a backup's first volume file as the restore wizard lists it: the entries
// are walked one by one inside the table record's own bytes, so nothing outside an entry's
// name and property set is ever taken for an object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One object of the backup file as the wizard lists it.
struct TBackupObject {
  std::string Name;    // "C:\" for a partition, "HDD0" for a whole drive
  int64_t Size = 0;    // bytes, from the object's information record
  std::string Label;   // the volume label of a partition, the stored name of a drive ("PHYSICALDRIVE0")
  std::string Origin;  // equal to Name
};

// The kinds byte's bits: partitions and whole drives.
inline constexpr uint32_t kPartitionKinds = 2;
inline constexpr uint32_t kWholeDriveKinds = 4;

// Appends the partitions (kinds bit 2 set) or else the whole drives of the table payload, in
// table order. Empty on success; otherwise what is damaged, and nothing is appended.
std::string ListTableObjects(const std::vector<uint8_t>& table, uint32_t kinds, std::vector<TBackupObject>& objects);
