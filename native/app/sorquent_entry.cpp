// The process entry of the native program.
#include "native/app/startup.h"

void NtProcessStartup(PPEB peb) { SorquentMain(peb); }
