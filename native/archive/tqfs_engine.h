// The whole archive engine in one include: building blocks, object table, framing, handle and
// entry points.
#pragma once

#include "native/archive/tqfs.h"
#include "native/archive/tqfs_mfs.h"
#include "native/archive/tqfs_mask.h"
#include "native/archive/tqfs_handle.h"
#include "native/archive/tqfs_frame.h"
#include "native/archive/tqfs_file_callback.h"
#include "native/archive/tqfs_step.h"
#include "native/archive/tqfs_backup_steps.h"
#include "native/archive/tqfs_restore_step.h"
#include "native/archive/tqfs_api.h"
#include "native/archive/tqfs_mappings.h"
#include "native/archive/tqfs_restore_names.h"
