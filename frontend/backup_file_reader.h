// The restore wizard's reader of a backup file: the first volume file of an image backup, read
// from its start through the object table record, whose entries become the listed objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/backup_table.h"
#include "frontend/script_confirm.h"

// The objects of the last file read, and the read position of GetNextBackupObject.
extern std::vector<TBackupObject> BackupObjects;
extern uint32_t BackupObjectPosition;
// The kinds byte of the last file accepted: 2 partitions, 4 whole drives (other values list
// partitions but offer no destination).
extern uint32_t BackupKind;

// The existence test: the file opens for reading.
bool BackupFileOpens(const std::string& path);

// Checks the file, fills BackupObjects and, when the file is accepted, sets BackupKind; shows
// its own messages through ui. True when the file was accepted, even when it lists no object.
bool ReadBackupObjects(const std::string& path, const ScriptUi& ui);
// The same with the program's message boxes.
bool ReadBackupObjects(const std::string& path);

// Copies the object at the read position and advances it; when none is left only the Name of
// object is cleared.
void GetNextBackupObject(TBackupObject& object);
