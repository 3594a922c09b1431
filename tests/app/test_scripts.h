// Job scripts for the tests, written with the script library's writers (UTF-16LE bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace apptest {

// A partition image backup of C:\ to the destination root E:\, as the front end writes it.
std::vector<uint8_t> PartitionBackupScript();
// The same kind of script with another opcode name (FileBackup, PhysDriveBackup, or a name
// that is none of the four).
std::vector<uint8_t> BackupScriptWithOpcode(const std::u16string& opcode);
// A restore from E:\BackupData.001.xbk with one mapping C:\ to D:\.
std::vector<uint8_t> RestoreScript();
// A restore script whose Header has an unknown Type.
std::vector<uint8_t> RestoreScriptWithBadHeader();
// A backup script whose Parameters hold no Options.
std::vector<uint8_t> BackupScriptWithoutOptions();
// An Opcode element alone, without Parameters.
std::vector<uint8_t> OpcodeOnlyScript();

}  // namespace apptest
