// What the drive-mapping dialog prints: the mapping view, the prompt and the list of drives.
#pragma once

#include <cstdint>

// Set by the view when a present slot has no target.
extern uint8_t SlotUnmapped;

// The mapping table, the changed-numbering warning once, then the prompt.
void PrintMappingView();
void PrintMappingPrompt();
void PrintAllDrives();
