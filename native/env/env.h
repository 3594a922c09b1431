// The native environment layer: the native side's door to the system.
#pragma once

#include "native/env/env_mem.h"
#include "native/env/env_time.h"
#include "native/env/env_string.h"
#include "native/env/env_reg.h"
#include "native/env/env_file.h"
#include "native/env/env_device.h"
#include "native/env/env_find.h"
#include "native/env/env_volume.h"
#include "native/env/env_cons.h"
#include "native/env/env_kbdlayout.h"
#include "native/env/env_kbd.h"
