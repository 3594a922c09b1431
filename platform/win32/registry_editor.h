// The registry editor of the Windows folder as the machine stands in for it: it imports a
// registry file into the machine's registry. Inside the layer only.
#pragma once

#include <string>

namespace win32sim {

// True for the registry editor of the Windows folder named by its full path (any letter case);
// a bare "regedit.exe" is not it: the shell here finds no program on a search path.
bool IsRegistryEditor(const std::u16string& file);

// Runs the editor with its command line: options (-s, /s) and the path of one registry file.
// Keys and their string and DWORD values are imported; other lines are passed over, as is a
// file that is missing or no registry file. What it did goes to the machine's event log.
void RunRegistryEditor(const std::u16string& parameters);

}  // namespace win32sim
