// Scheduling the job: the native program's entry in BootExecute, so that the Session Manager runs
// it with the script at the next start of Windows. True when the entry is in place. Refused
// (false) when the key cannot be opened, the value cannot be read for any reason but its absence,
// the new list would be longer than the native program reads, or it cannot be written; then the
// list stays as it was and the script file is removed, so no job runs unscheduled.
#pragma once

#include <string>

// destination: the backup's target root ("E:\"); the entry names its first two characters.
bool ScheduleBackup(const std::string& scriptPath, const std::string& destination);
bool ScheduleRestore(const std::string& scriptPath);
