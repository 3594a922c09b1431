#pragma once

// Locks and dismounts every hard-disk volume of the survey except the backup target and the
// volume that holds a restore's backup files; the caller sets VolumesLocked.
void LockAndDismountVolumes();
