// Key reads of the restore's questions: an answer comes from a person, never from a missing
// keyboard.
#pragma once

#include "platform/nt/ntdef.h"

// The next key. Without a keyboard it says "No keyboard" once and waits, polling now and then,
// until a key arrives.
WCHAR ReadAnswerKey();
