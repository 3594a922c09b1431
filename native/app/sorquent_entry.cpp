// The process entry of the native program.
#include "native/app/startup.h"

void NTAPI NtProcessStartup(PPEB peb) { SorquentMain(peb); }
