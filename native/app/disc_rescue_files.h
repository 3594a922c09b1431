// The rescue-system files that "bootcd.txt" of the install folder lists.
#pragma once

#include "native/app/disc_internal.h"

struct RescueList {
  char* folder;   // \??\ and the install folder, without a backslash at its end; null: none
  char* text;     // the whole of bootcd.txt
  ULONG size;
};

enum class RescueListResult { Read, NoFolder, Aborted };
// Reads the install folder and its "bootcd.txt"; Aborted after "Bad config file" or "Can't
// open config file".
RescueListResult ReadRescueList(RescueList& list);
void FreeRescueList(RescueList& list);

// Adds every listed file to the image. Lines that name a place outside BootCD (".", "..",
// a drive colon, a leading backslash) are never added. With warn, such a line and a file
// that cannot be added get a warning. The count of lines, and whether all were added.
bool AddRescueFiles(CdfsInfo& info, const RescueList& list, bool warn, ULONG* lines);
