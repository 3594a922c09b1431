// The element and attribute names of the script, with the unit counts they are written
// with. Several names are written with one NUL unit after their letters (count = letters
// + 1); the readers look for that NUL, so the counts are part of the format.
#pragma once

#include <cstdint>

#include "script/script_text.h"

namespace scr {

struct WrittenName {
  const char16_t* Letters;  // NUL-terminated
  uint32_t Length;          // letters, without the terminator
  uint32_t Written;         // units written
  Name Test() const { return {Letters, Length}; }
  ScrString String() const { return {Letters, Written}; }
};

// Elements.
inline constexpr WrittenName kOpcodeElement{u"Opcode", 6, 6};
inline constexpr WrittenName kParameters{u"Parameters", 10, 10};
inline constexpr WrittenName kOptions{u"Options", 7, 8};
inline constexpr WrittenName kStorage{u"Storage", 7, 7};
inline constexpr WrittenName kLogdrive{u"Logdrive", 8, 8};
inline constexpr WrittenName kPhysDrive{u"PhysDrive", 9, 10};
inline constexpr WrittenName kHeader{u"Header", 6, 6};
inline constexpr WrittenName kLogDriveMapping{u"LogDriveMapping", 15, 15};
inline constexpr WrittenName kDirectory{u"Directory", 9, 9};
inline constexpr WrittenName kFile{u"File", 4, 4};
inline constexpr WrittenName kLink{u"Link", 4, 4};

// Attributes.
inline constexpr WrittenName kOpcodeAttribute{u"Opcode", 6, 6};
inline constexpr WrittenName kOptionsDriveLetter{u"DriveLetter", 11, 12};
inline constexpr WrittenName kEraseMedia{u"EraseMedia", 10, 11};
inline constexpr WrittenName kBackupName{u"BackupName", 10, 11};
inline constexpr WrittenName kCreateResque{u"CreateResque", 12, 13};
inline constexpr WrittenName kResqueDriveLetter{u"ResqueDriveLetter", 17, 18};
inline constexpr WrittenName kLogdriveDriveLetter{u"DriveLetter", 11, 11};
inline constexpr WrittenName kPhysDriveName{u"Name", 4, 5};
inline constexpr WrittenName kPath{u"Path", 4, 4};
inline constexpr WrittenName kType{u"Type", 4, 4};
inline constexpr WrittenName kBackupDriveName{u"BackupDriveName", 15, 15};
inline constexpr WrittenName kDriveName{u"DriveName", 9, 9};
inline constexpr WrittenName kObjectName{u"Name", 4, 4};
inline constexpr WrittenName kTarget{u"Target", 6, 6};

// Values.
inline constexpr WrittenName kFlagOn{u"1", 1, 2};
inline constexpr WrittenName kFlagOff{u"0", 1, 2};
inline constexpr WrittenName kFileRestore{u"FileRestore", 11, 11};
inline constexpr WrittenName kPartitionRestore{u"PartitionRestore", 16, 16};

// Job kinds, in the order the opcode reader tries them.
inline constexpr Name kOpcodeNames[] = {
    {u"FileBackup", 10}, {u"PartitionBackup", 15}, {u"PhysDriveBackup", 15}, {u"Restore", 7}};

}  // namespace scr
