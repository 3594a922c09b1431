// The compositions: a backup or restore job turned into the script file through Drosmet, one
// fragment after another. Results are 1 when the whole script is in place at its path and 0
// otherwise; a partition, drive or pair whose fragment cannot be made fails the whole
// composition, and a failed composition leaves no script file (script_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script's path: the root of the system drive (the system folder's first three characters)
// and "backup_script.xml"; empty when the system folder cannot be asked for.
std::string ScriptPath();

// Whole drives by physical drive number (0 to 9): "Hard Disk N" in a backup script, and
// "PHYSICALDRIVEN" on both sides of a restore pair, as the native program reads them. The native
// program reads one digit, so a number above 9 gives an empty name, which no composition writes.
std::string ScriptBackupDriveName(uint32_t number);
std::string ScriptRestoreDriveName(uint32_t number);

// destination and rescueRecorder are drive roots ("E:\"); an empty backup name or recorder is
// left out of the options.
int CreatePartitionBackupScript(const std::string& scriptPath, const std::string& destination,
                                const std::string& backupName, bool eraseMedia,
                                const std::vector<std::string>& partitions, bool createRescue,
                                const std::string& rescueRecorder);
int CreatePhysDriveBackupScript(const std::string& scriptPath, const std::string& destination,
                                const std::string& backupName, bool eraseMedia, const std::vector<std::string>& drives,
                                bool createRescue, const std::string& rescueRecorder);
// sources and destinations are paired by position.
int CreateRestoreScript(const std::string& scriptPath, const std::string& backupFile, uint32_t type,
                        const std::vector<std::string>& sources, const std::vector<std::string>& destinations);
int CreateDriveRestoreScript(const std::string& scriptPath, const std::string& backupFile, uint32_t type,
                             const std::vector<std::string>& sources, const std::vector<std::string>& destinations);
