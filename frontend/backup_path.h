// The backup file's path as it may go into a restore script: absolute, on a drive letter, and
// free of what would break the script or the native program's command line.
#pragma once

#include <string>

// "E:\Backups\.\old\..\BackupData.001.xbk" gives "E:\Backups\BackupData.001.xbk" ('/' counts as
// '\', the drive letter becomes upper case). False for a path that is not rooted at a drive
// letter (relative, UNC or device paths), that climbs above its root, names no file, or holds
// '"' or a control character.
bool AbsoluteBackupPath(const std::string& path, std::string& absolute);
