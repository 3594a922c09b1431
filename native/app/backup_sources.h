// The script's Storage element as archive-engine objects, with the properties a restore needs.
#pragma once

#include "native/archive/tqfs_engine.h"
#include "script/script.h"

// Longest NT path of a listed file-backup object (prefix, backslashes and names).
constexpr uint32_t kMaxFileObjectPath = 259;

// 0 when every drive element became an engine object; 0xC0000001 on the first refusal (after
// its message), and when no object at all could be added.
NTSTATUS AddBackupSources(PTQFS_HANDLE engine, ScrSpan span);

// Adds the Directory, File and Link elements below a Directory element (directories followed by
// their contents) under the NT path prefix ("\??\C:" for a drive's root). A path longer than
// kMaxFileObjectPath is skipped, with a warning on the screen, together with everything below it.
// Returns 1, or 0 when the objects could not all be added (no memory for the path, an engine
// error), so a file backup never ends as complete without some of its files.
uint32_t AddFileObjects(const WCHAR* prefix, uint32_t prefixLength, PTQFS_HANDLE engine, const WCHAR* directory,
                        ScrSpan span);

// Appends a partition letter to DriveListText ("C:", then ",D:" ...); an entry that would make
// the text longer than 77 characters is left out.
void AppendDriveListLetter(WCHAR letter);
