// The program block of Pelquin: the start-up that checks the boot options, fixes the folder
// paths, imports the registry file, selects the language, creates the windows and runs the
// message loop.
#pragma once

#include <string>

// True when the machine's boot options (SystemStartOptions) end with "noguiboot", in any case;
// a key or value that cannot be read counts as not set.
bool IsNoGuiBoot();

// AppPath, AppDir and ConfigsDir from the program's file; false with the cause when the
// program's path cannot be had.
bool SetFolderPaths(std::string& error);

// Has the registry editor of the Windows folder import "dev_spec.reg" of the program folder;
// nothing is waited for or examined, and a failure of the call is ignored.
void ImportRegistryFile();

// The whole start-up and the message loop; the program's exit code. The application object
// (Application) exists already.
int FrontEndMain();
