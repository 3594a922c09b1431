// The mapping editor of the restore dialog: pairs typed as backup slot and current target.
#pragma once

// Returns when the user leaves it; the dialog shows the view next.
void RunMappingEditor();
