// The archive engine's building blocks in one include.
#pragma once

#include "native/archive/tqfs_types.h"
#include "native/archive/tqfs_status.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_decompress.h"
#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_header.h"
