// The rescue-disc step of a hard-disk backup, before the engine is made.
#pragma once

#include "native/app/program_state.h"

// Records the rescue disc on the script's rescue recorder when the script asks for one. Esc
// at its own prompts takes the continue ending; everything else goes on with the backup.
void RecordRescueDisc(EntryFrame* frame, UCHAR* layoutBuffer, UCHAR* writeBuffer);
