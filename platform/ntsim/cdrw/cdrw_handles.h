// Between the recorder library's device and disc files: which recorder a handle names.
#pragma once

#include "platform/nt/ntdef.h"

// The letter of the recorder that an open handle names, or 0.
char CdRecHandleLetter(HANDLE device);
// Drops what the disc operations keep for a handle that is being closed.
void CdRecForgetSession(HANDLE device);
