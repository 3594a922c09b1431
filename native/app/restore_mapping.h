// The mapping steps of the restore dialog: the script's pairs and the automatic mapping.
#pragma once

#include <cstdint>

// Set by a step that may have moved a slot to another letter or drive; the view clears it.
extern uint8_t MappingChanged;

// Every present slot on its own index, then the restore script's pairs in script order.
void OriginalMapping();

// Each present slot, earlier slots first, on its best-scoring target that is large enough
// (image restores: that passes the target check); -1 when there is none.
void AutomaticMapping();

// The mapping the dialog starts from, and that the editor's Esc rebuilds.
void InitialMapping();
